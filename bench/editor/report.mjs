// The editor benchmark's figure lines, the same for its browser run and its run in the program.
import { KEYSTROKES, SECONDS, median, seconds as f } from './pageParts.mjs';

const list = (values, unit = f) => values.map(unit).join(', ');
const ms = (v) => `${v.toFixed(0)} ms`;

/** `where` names the run ("" for the browser build, " in the program"). */
export function printImport(r, labelled, where = '') {
  const ratios = r.imports.map((t) => t / r.bare);
  console.log(
    labelled(
      `editor import of a ${SECONDS} s stereo WAV${where}: ${list(r.imports)} until drawn in ${r.imports.length} fresh editors; ` +
        `bare decode ${f(r.bare)} (median of ${list(r.bares)}, taken between them); longest main-thread task ${ms(r.task)}`,
    ),
  );
  console.log(
    labelled(
      `ratio: editor import${where} / bare decode ${median(ratios).toFixed(2)} (median of ${ratios.map((x) => x.toFixed(2)).join(', ')}; target <= 1.5)`,
    ),
  );
}

/**
 * The typing figures: `t.during`, the rounds typed right after the load while the session's
 * audio is being written (each with the samples whose audio was stored as it began and ended),
 * and `t.after`, the rounds typed once the session is saved with all of it.
 */
export function printTyping(t, samples, loadMs, labelled, where = '') {
  const phase = (rounds, when) => {
    const worst = rounds.map((r) => r.event);
    const handling = rounds.map((r) => r.handling);
    console.log(
      labelled(
        `${KEYSTROKES} keystrokes into the sample name ${when}, ${rounds.length} times: ` +
          `worst keystroke-to-paint ${list(worst, ms)} (${rounds.map((r) => r.parts).join('; ')} ms waiting / handling / to the frame), ` +
          `longest main-thread task ${list(
            rounds.map((r) => r.task),
            ms,
          )}`,
      ),
    );
    console.log(
      labelled(
        `typing${where} ${when}: median worst keystroke ${ms(median(worst))} (target <= 50 ms), median worst handling ${ms(median(handling))} (target <= 16 ms)`,
      ),
    );
  };
  console.log(labelled(`${samples} samples loaded${where} in ${f(loadMs)}`));
  const stored = t.during.map((r) => `${r.stored[0]}-${r.stored[1]}`).join(', ');
  phase(
    t.during,
    `while the session's audio is written (samples' audio stored as each round began-ended: ${stored} of ${samples})`,
  );
  phase(t.after, `once the session is saved (${f(t.waited)} after the typing above)`);
}

export function printSplitter(s, labelled, where = '') {
  console.log(
    labelled(
      `stem splitter preview${where}: ${f(s.first)} first, ${f(s.afterCancel)} after a cancelled split, ${f(s.again)} choosing the file again; ` +
        `bare decode ${f(s.bare)} (median of ${list(s.bares)}, taken between them); longest main-thread task ${ms(s.longestTask)} (${ms(s.longestFirst)} during the first preview)`,
    ),
  );
  const ratio = (what, t) =>
    console.log(
      labelled(`ratio: ${what}${where} / bare decode ${(t / s.bare).toFixed(2)} (target <= 1.5)`),
    );
  ratio('splitter preview', s.first);
  ratio('splitter preview after cancel', s.afterCancel);
  ratio('splitter preview chosen again', s.again);
}
