// The 4 × 3 pad grid: the editor's kit pads, or a project's pads read-only.
import type { ReactNode } from 'react';
import { EditorPadGrid } from './EditorPadGrid';
import { type PadGridProjectPad, ProjectPadGrid } from '../../waveform';

export interface PadGridProps {
  onPadClick?(position: number): void;
  onPadDrop?(position: number, files: File[]): void;
  readOnly?: boolean;
  projectPads?: Partial<Record<string, readonly PadGridProjectPad[]>>;
  activeGroup?: string;
  onPadPlay?(soundId: number, startOffset: number, endOffset: number): void;
  onStopAll?(): void;
  headerExtra?: ReactNode;
  dataTour?: string;
}

export function PadGrid(props: PadGridProps) {
  if (props.readOnly) {
    return (
      <ProjectPadGrid
        projectPads={props.projectPads ?? {}}
        activeGroup={props.activeGroup ?? 'a'}
        onPadPlay={props.onPadPlay}
        onStopAll={props.onStopAll}
        dataTour={props.dataTour}
      />
    );
  }
  return (
    <EditorPadGrid
      onPadClick={props.onPadClick}
      onPadDrop={props.onPadDrop}
      headerExtra={props.headerExtra}
      dataTour={props.dataTour}
    />
  );
}
