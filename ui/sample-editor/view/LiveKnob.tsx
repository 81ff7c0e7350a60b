// A knob that shows its value while turning and reports the final value on release.
import { useState } from 'react';
import { HelpHover, Knob } from '../../core';

export function LiveKnob({
  label,
  help,
  value,
  min,
  max,
  defaultValue,
  bipolar,
  format,
  onLive,
  onCommit,
  size,
  step,
}: {
  label: string;
  help?: string;
  value: number;
  min: number;
  max: number;
  defaultValue: number;
  bipolar?: boolean;
  format?: (v: number) => string;
  onLive?(v: number): void;
  onCommit(v: number): void;
  size: 'sm' | 'md';
  step?: number;
}) {
  const [shown, setShown] = useState(value);
  // A change from outside (undo, another control) moves the knob too.
  const [outside, setOutside] = useState(value);
  if (outside !== value) {
    setOutside(value);
    setShown(value);
  }
  const knob = (
    <Knob
      label={label}
      aria-label={label}
      value={shown}
      min={min}
      max={max}
      step={step}
      defaultValue={defaultValue}
      bipolar={bipolar}
      format={format}
      size={size}
      onChange={(v) => {
        setShown(v);
        onLive?.(v);
      }}
      onChangeEnd={onCommit}
    />
  );
  return help ? (
    <HelpHover title={label} text={help}>
      {knob}
    </HelpHover>
  ) : (
    knob
  );
}
