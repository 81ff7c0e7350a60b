// The zone lane above the keys: one band per sample zone, hover and click to pick the sample,
// and handles that move a zone boundary by pointer or keys.
import { type PointerEvent as ReactPointerEvent, useRef, useState } from 'react';
import { useEditorSelector } from '../state/MultisampleProvider';
import { midiNoteToName } from '../state/notes';
import { KEYBOARD_WIDTH, keyBoundaryX, keyX, nearestBoundaryKey } from '../zones/keyboardGeometry';
import { duplicateRoots } from '../zones/zoneRanges';
import { ZONE_LABEL_FONT_PX, zoneLabelPlacement } from './zoneLabelFit';

const coarse = () =>
  typeof window !== 'undefined' && !!window.matchMedia?.('(pointer: coarse)').matches;

export function KeyboardZoneEditor() {
  const { mode, mapping, dispatch, zoneRanges } = useEditorSelector((v) => ({
    mode: v.state.mode,
    mapping: v.state.midiNoteMapping,
    dispatch: v.dispatch,
    zoneRanges: v.zoneRanges,
  }));
  const [drag, setDrag] = useState<{ zone: number; hikey: number } | null>(null);
  const lane = useRef<HTMLDivElement>(null);
  if (mode !== 'multisample' || zoneRanges.length < 2) return null;
  const name = (n: number) => midiNoteToName(n, mapping);
  const isCoarse = coarse();
  const height = isCoarse ? 30 : 20;
  const duplicated = duplicateRoots(zoneRanges.map((z) => z.rootNote));
  const tops = zoneRanges.map((zone, i) => (drag?.zone === i ? drag.hikey : zone.hikey));

  const send = (zone: number, hikey: number) => {
    if (hikey !== zoneRanges[zone].hikey)
      dispatch({
        type: 'SET_ZONE_BOUNDARY',
        payload: { fileIndex: zoneRanges[zone].fileIndex, hikey },
      });
  };

  const range = (zone: number) => ({
    lo: zoneRanges[zone].rootNote,
    hi: zoneRanges[zone + 1].rootNote - 1,
  });

  const pointerKey = (event: ReactPointerEvent, zone: number) => {
    const box = lane.current?.getBoundingClientRect();
    if (!box) return zoneRanges[zone].hikey;
    const { lo, hi } = range(zone);
    return nearestBoundaryKey(event.clientX - box.left, lo, hi);
  };

  return (
    <div
      ref={lane}
      style={{ position: 'relative', width: KEYBOARD_WIDTH, height }}
      aria-label="Key zones"
      role="group"
    >
      {zoneRanges.map((zone, i) => {
        const left = i === 0 ? 0 : keyBoundaryX(tops[i - 1]);
        const right = i === zoneRanges.length - 1 ? KEYBOARD_WIDTH : keyBoundaryX(tops[i]);
        const width = Math.max(0, right - left);
        const dup = duplicated.has(zone.rootNote);
        const lokey = i === 0 ? 0 : tops[i - 1] + 1;
        const title = `${zone.file.name}: ${name(lokey)} to ${name(tops[i])}, root ${name(
          zone.rootNote,
        )}${dup ? ' (duplicate root note)' : ''}`;
        // A zone too narrow for its whole name shows none; the tooltip names it.
        const chipLeft = zoneLabelPlacement(name(zone.rootNote), width);
        const colour = dup ? 'var(--mantine-color-yellow-5)' : 'var(--tm-key-zone-black, #E8690B)';
        return (
          <div
            key={zone.fileIndex}
            title={title}
            data-zone-index={i}
            onPointerEnter={() => dispatch({ type: 'SET_HOVERED_FILE', payload: zone.fileIndex })}
            onPointerLeave={() => dispatch({ type: 'SET_HOVERED_FILE', payload: null })}
            onClick={() => dispatch({ type: 'SELECT_FILE', payload: zone.fileIndex })}
            style={{
              position: 'absolute',
              left,
              width,
              top: 0,
              height,
              cursor: 'pointer',
              overflow: 'hidden',
            }}
          >
            <div
              style={{
                position: 'absolute',
                inset: 0,
                background: colour,
                opacity: i % 2 === 0 ? 0.35 : 0.6,
              }}
            />
            <div
              style={{
                position: 'absolute',
                left: keyX(zone.rootNote) - left,
                width: 4,
                top: 0,
                height,
                background: 'var(--tm-key-root-black, #FFB300)',
              }}
            />
            {chipLeft !== null && (
              <span
                data-zone-label
                style={{
                  // Placed on its own, not on the band's text line: that line grows with the
                  // page's text size and would push the chip below the band.
                  position: 'absolute',
                  top: (height - 16) / 2,
                  left: chipLeft,
                  padding: '0 3px',
                  whiteSpace: 'nowrap',
                  fontSize: ZONE_LABEL_FONT_PX,
                  lineHeight: '16px',
                  borderRadius: 3,
                  // A solid chip keeps the name readable over either band shade.
                  background: 'var(--mantine-color-body)',
                  color: 'var(--mantine-color-text)',
                  fontWeight: 600,
                }}
              >
                {name(zone.rootNote)}
              </span>
            )}
          </div>
        );
      })}
      {zoneRanges.slice(0, -1).map((zone, i) => {
        const next = zoneRanges[i + 1];
        if (zone.rootNote === next.rootNote) return null;
        const x = keyBoundaryX(tops[i]);
        const leftBand = x - (i === 0 ? 0 : keyBoundaryX(tops[i - 1]));
        const rightBand =
          (i + 1 === zoneRanges.length - 1 ? KEYBOARD_WIDTH : keyBoundaryX(tops[i + 1])) - x;
        const wanted = isCoarse ? 28 : 12;
        const width = Math.max(8, Math.min(wanted, leftBand, rightBand));
        const { lo, hi } = range(i);
        const move = (hikey: number) => send(i, Math.min(hi, Math.max(lo, hikey)));
        return (
          <div
            key={`handle-${zone.fileIndex}`}
            role="slider"
            tabIndex={0}
            aria-label={`Boundary between ${zone.file.name} and ${next.file.name}`}
            aria-valuemin={lo}
            aria-valuemax={hi}
            aria-valuenow={tops[i]}
            aria-valuetext={`${name(tops[i])} | ${name(tops[i] + 1)}`}
            title={`${name(tops[i])} | ${name(tops[i] + 1)}`}
            onPointerDown={(event) => {
              event.currentTarget.setPointerCapture?.(event.pointerId);
              setDrag({ zone: i, hikey: tops[i] });
            }}
            onPointerMove={(event) => {
              if (drag?.zone === i) setDrag({ zone: i, hikey: pointerKey(event, i) });
            }}
            onPointerUp={(event) => {
              if (drag?.zone !== i) return;
              send(i, pointerKey(event, i));
              setDrag(null);
            }}
            onPointerCancel={() => setDrag(null)}
            onKeyDown={(event) => {
              const steps: Record<string, number> = {
                ArrowLeft: -1,
                ArrowDown: -1,
                ArrowRight: 1,
                ArrowUp: 1,
              };
              if (event.key in steps) move(tops[i] + steps[event.key]);
              else if (event.key === 'Home') move(lo);
              else if (event.key === 'End') move(hi);
              else return;
              event.preventDefault();
            }}
            style={{
              position: 'absolute',
              left: x - width / 2,
              width,
              top: 0,
              height,
              cursor: 'ew-resize',
              background: 'var(--mantine-color-text)',
              opacity: 0.55,
              borderRadius: 3,
              touchAction: 'none',
            }}
          />
        );
      })}
    </div>
  );
}
