// Undo and redo with what they would change, their keys and the history length.
import { Badge, Button, Group, Tooltip } from '@mantine/core';
import type { EditorTools } from './useEditorTools';

export function UndoRedoButtons({ tools }: { tools: EditorTools }) {
  const undoTip = tools.undoDescription ? `Undo: ${tools.undoDescription}` : 'Nothing to undo';
  const redoTip = tools.redoDescription ? `Redo: ${tools.redoDescription}` : 'Nothing to redo';
  return (
    <Group gap={4} wrap="nowrap">
      <Tooltip label={`${undoTip} (Ctrl+Z)`}>
        <Button
          size="xs"
          variant="default"
          disabled={!tools.canUndo || tools.isProcessing}
          onClick={tools.undo}
          aria-label={undoTip}
        >
          Undo
        </Button>
      </Tooltip>
      {/* Beside the button, not inside: its number is not part of the button's name. */}
      {tools.historyLength > 0 && (
        <Tooltip label="Undo history">
          <Badge size="xs" variant="light">
            {tools.historyLength}
          </Badge>
        </Tooltip>
      )}
      <Tooltip label={`${redoTip} (Ctrl+Shift+Z)`}>
        <Button
          size="xs"
          variant="default"
          disabled={!tools.canRedo || tools.isProcessing}
          onClick={tools.redo}
          aria-label={redoTip}
        >
          Redo
        </Button>
      </Tooltip>
    </Group>
  );
}
