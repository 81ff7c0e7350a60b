// The question asked before a split's stems that are not in the library are thrown away (to
// split again or choose another song): the screen promises to keep them until then.
import { modals } from '@mantine/modals';
import { isSavedToLibrary } from './library';
import type { StemsResult } from './types';

export type DiscardReason = 'split again' | 'choose another song';

/** The question's texts, or null when every stem is in the library (nothing is lost). */
export function discardQuestion(result: StemsResult, reason: DiscardReason) {
  if (isSavedToLibrary(result)) return null;
  const unsaved = result.stems.filter((s) => !s.entryId).length;
  const which =
    unsaved === result.stems.length
      ? `The ${unsaved} stems of “${result.sourceName}” are not saved to your library.`
      : `${unsaved} of the ${result.stems.length} stems of “${result.sourceName}” are not saved to your library.`;
  const doing = reason === 'split again' ? 'Splitting again' : 'Choosing a different song';
  return {
    title: 'Discard Unsaved Stems?',
    message: `${which} ${doing} deletes them. To keep them, save them to your library first, or export the ones you want as files.`,
    confirm: 'Discard Stems',
    cancel: 'Keep Stems',
  };
}

/** Runs `discard` at once when nothing unsaved is lost, else once the user confirms. */
export function askBeforeDiscard(
  result: StemsResult,
  reason: DiscardReason,
  discard: () => void,
): void {
  const question = discardQuestion(result, reason);
  if (!question) return discard();
  modals.openConfirmModal({
    title: question.title,
    children: question.message,
    labels: { confirm: question.confirm, cancel: question.cancel },
    // white on the darker red keeps its contrast
    confirmProps: { color: 'red.8' },
    onConfirm: discard,
  });
}
