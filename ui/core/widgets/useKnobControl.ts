import {
  useCallback,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent,
  type WheelEvent,
} from 'react';
import { useLatest } from '../state/useLatest';
import {
  keyTarget,
  knobCentre,
  knobDefault,
  quantize,
  snapToCentre,
  wheelTarget,
  type KnobRange,
} from './knobMath';

export interface KnobControlOptions extends KnobRange {
  value: number;
  defaultValue?: number;
  bipolar?: boolean;
  centre?: number;
  disabled?: boolean;
  dragRange?: number;
  onChange?: (v: number) => void;
  onChangeEnd?: (v: number) => void;
  parse?: (text: string) => number;
}

export function useKnobControl(o: KnobControlOptions) {
  const range: KnobRange = { min: o.min, max: o.max, step: o.step };
  const [dragging, setDragging] = useState(false);
  const [editing, setEditing] = useState(false);
  const drag = useRef<{
    lastY: number;
    value: number;
    start: number;
    moved: boolean;
    last?: number;
  } | null>(null);
  const latest = useLatest(o);

  const commit = useCallback(
    (v: number) => {
      const { min, max, step } = latest.current;
      const q = quantize(v, { min, max, step });
      latest.current.onChange?.(q);
      latest.current.onChangeEnd?.(q);
    },
    [latest],
  );

  const onPointerDown = (e: PointerEvent<HTMLElement>) => {
    if (o.disabled || editing || e.button !== 0) return;
    if (e.ctrlKey || e.metaKey) {
      commit(knobDefault(range, o));
      return;
    }
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { lastY: e.clientY, value: o.value, start: o.value, moved: false };
    setDragging(true);
  };

  const onPointerMove = (e: PointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d) return;
    const px = e.pointerType === 'touch' ? 250 : (o.dragRange ?? 200);
    const delta = ((d.lastY - e.clientY) / px) * (o.max - o.min) * (e.shiftKey ? 0.1 : 1);
    d.lastY = e.clientY;
    if (delta === 0) return;
    d.value += delta;
    let v = quantize(d.value, range, delta > 0 ? 1 : -1);
    if (o.bipolar && !e.shiftKey) v = snapToCentre(v, knobCentre(range, o.centre), range);
    d.moved = true;
    d.last = v;
    d.value = Math.min(o.max, Math.max(o.min, d.value));
    o.onChange?.(v);
  };

  const endDrag = (cancelled: boolean) => {
    const d = drag.current;
    drag.current = null;
    setDragging(false);
    if (!d) return;
    if (cancelled) o.onChange?.(d.start);
    else if (d.moved && d.last !== undefined) o.onChangeEnd?.(d.last);
  };

  const onWheel = (e: WheelEvent<HTMLElement>) => {
    if (o.disabled || document.activeElement !== e.currentTarget) return;
    e.preventDefault();
    commit(wheelTarget(e.deltaY, o.value, range, e.shiftKey));
  };

  const onKeyDown = (e: KeyboardEvent<HTMLElement>) => {
    if (o.disabled) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      setEditing(true);
      return;
    }
    const target = keyTarget(e.key, o.value, range, e.shiftKey);
    if (target === null) return;
    e.preventDefault();
    commit(target);
  };

  const submitText = (text: string) => {
    setEditing(false);
    const n = (o.parse ?? Number)(text.trim());
    if (!Number.isNaN(n)) commit(n);
  };

  return {
    dragging,
    editing,
    startEditing: () => !o.disabled && setEditing(true),
    cancelEditing: () => setEditing(false),
    submitText,
    handlers: {
      onPointerDown,
      onPointerMove,
      onPointerUp: () => endDrag(false),
      onPointerCancel: () => endDrag(true),
      onWheel,
      onKeyDown,
    },
  };
}
