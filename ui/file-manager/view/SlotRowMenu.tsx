// The row menu: every action on one slot, or on the selection when the row belongs to it.
// Opened by the row's "More actions" button or a right-click on the row.
import { ActionIcon, Menu, useComputedColorScheme } from '@mantine/core';
import {
  createContext,
  forwardRef,
  useContext,
  useLayoutEffect,
  useRef,
  useState,
  type ComponentPropsWithoutRef,
} from 'react';

/** A red that keeps its contrast on the menu's background in either scheme. */
export function useDangerColor(): string {
  return useComputedColorScheme('light') === 'dark' ? 'red.3' : 'red.9';
}

export interface SlotMenuActions {
  play: () => void;
  edit: () => void;
  rename: () => void;
  download: () => void;
  duplicate: () => void;
  optimise: () => void;
  uploadHere: () => void;
  delete: () => void;
  bulkDownload: () => void;
  zipExport: () => void;
  bulkOptimise: () => void;
  bulkDelete: () => void;
  saveAsPack: () => void;
  /** Absent when no batch processor is available. */
  batchProcess?: () => void;
}

/**
 * Why the menu's button is unavailable (its row's actions are blocked), or null. Given by the
 * row's buttons as a context, so a change draws the button again and not the whole menu.
 */
export const RowMenuBlocked = createContext<string | null>(null);

interface MenuButtonProps extends Omit<ComponentPropsWithoutRef<'button'>, 'color'> {
  label: string;
  /** The tour's demonstration: never shown unavailable. */
  demonstration: boolean;
}

/** The "More actions" button; the menu's target passes its own props through. */
const MenuButton = forwardRef<HTMLButtonElement, MenuButtonProps>(function MenuButton(
  { label, demonstration, ...others },
  ref,
) {
  const context = useContext(RowMenuBlocked);
  const blocked = demonstration ? null : context;
  return (
    <ActionIcon
      ref={ref}
      {...others}
      variant="light"
      aria-label={blocked ? 'More actions (unavailable)' : `More actions for ${label}`}
      title={blocked ?? undefined}
      disabled={blocked !== null}
    >
      ⋯
    </ActionIcon>
  );
});

/**
 * Runs an action that moves the focus into the page (Rename's name field) once the menu has
 * closed: the menu hands the focus back to its button as it closes, and a field that took the
 * focus in that same moment would lose it again, its typing going to the button.
 */
function afterMenuCloses(action: () => void): void {
  setTimeout(action, 0);
}

export interface SlotRowMenuProps {
  slot: number;
  label: string;
  occupied: boolean;
  isPlaying: boolean;
  /** Size of the selection when this row is part of it, else 0. */
  selectedCount: number;
  /** Used in projects while "Protect used" is on: deleting is refused. */
  isProtected: boolean;
  disabled: boolean;
  /** The guided tour shows the menu: outside clicks leave it open. */
  demonstration?: boolean;
  opened: boolean;
  onChange: (opened: boolean) => void;
  actions: SlotMenuActions;
}

export function SlotRowMenu(props: SlotRowMenuProps) {
  // A menu never opened is its button alone, with the roles the menu's target has when closed:
  // the menu (a popover with its floating position, focus trap and transition) costs a row
  // several times its buttons to draw, mount and unmount. At its first opening the menu is made
  // closed, its button takes the focus the lone button had, and then it opens, so the menu
  // notes that button as the one to give the focus back to; from then on it stays a menu.
  const [stage, setStage] = useState<'button' | 'made' | 'menu'>(props.opened ? 'made' : 'button');
  const hadFocus = useRef(false);
  const target = useRef<HTMLButtonElement>(null);
  if (props.opened && stage === 'button') setStage('made');
  useLayoutEffect(() => {
    if (stage !== 'made') return;
    if (hadFocus.current) target.current?.focus({ preventScroll: true });
    // the opening must follow the closed menu's first commit (see above), before it is painted
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setStage('menu');
  }, [stage]);
  if (stage === 'button')
    return (
      <MenuButton
        label={props.label}
        demonstration={!!props.demonstration}
        aria-haspopup="menu"
        aria-expanded={false}
        onClick={(event) => {
          hadFocus.current = document.activeElement === event.currentTarget;
          props.onChange(true);
        }}
      />
    );
  return (
    <SlotRowMenuOpened
      {...props}
      opened={stage === 'menu' && props.opened}
      onTarget={(button) => {
        target.current = button;
      }}
    />
  );
}

function SlotRowMenuOpened(
  props: SlotRowMenuProps & { onTarget: (button: HTMLButtonElement | null) => void },
) {
  const { actions: a, selectedCount: n, occupied, disabled } = props;
  const bulk = n > 1;
  const danger = useDangerColor();
  return (
    <Menu
      opened={props.opened}
      onChange={props.onChange}
      position="bottom-start"
      withinPortal
      closeOnClickOutside={!props.demonstration}
    >
      <Menu.Target>
        <MenuButton
          ref={(button: HTMLButtonElement | null) => props.onTarget(button)}
          label={props.label}
          demonstration={!!props.demonstration}
          onClick={() => props.onChange(!props.opened)}
        />
      </Menu.Target>
      <Menu.Dropdown data-tour={props.demonstration ? 'file-manager.context-menu' : undefined}>
        {occupied && (
          <>
            <Menu.Item disabled={disabled} onClick={a.play}>
              {props.isPlaying ? 'Stop' : 'Play'}
            </Menu.Item>
            {!bulk && (
              <Menu.Item disabled={disabled} onClick={a.edit}>
                Open in Sample Editor
              </Menu.Item>
            )}
            <Menu.Item disabled={disabled} onClick={() => afterMenuCloses(a.rename)}>
              Rename
            </Menu.Item>
          </>
        )}
        {bulk ? (
          <>
            {a.batchProcess && (
              <Menu.Item disabled={disabled} onClick={a.batchProcess}>
                Open {n} in Batch Processor
              </Menu.Item>
            )}
            <Menu.Item disabled={disabled} onClick={a.bulkDownload}>
              Download {n} Samples
            </Menu.Item>
            <Menu.Item disabled={disabled} onClick={a.zipExport}>
              Export ZIP
            </Menu.Item>
            <Menu.Item disabled={disabled} onClick={a.saveAsPack}>
              Save as Pack...
            </Menu.Item>
          </>
        ) : (
          occupied && (
            <>
              <Menu.Item disabled={disabled} onClick={a.download}>
                Download
              </Menu.Item>
              <Menu.Item disabled={disabled} onClick={a.duplicate}>
                Duplicate
              </Menu.Item>
            </>
          )
        )}
        <Menu.Divider />
        {occupied && (
          <Menu.Item disabled={disabled} onClick={bulk ? a.bulkOptimise : a.optimise}>
            {bulk ? `Optimise ${n} Samples` : 'Optimise'}
          </Menu.Item>
        )}
        <Menu.Item disabled={disabled} onClick={a.uploadHere}>
          Upload here
        </Menu.Item>
        {occupied && (
          <>
            <Menu.Divider />
            <Menu.Item
              color={danger}
              disabled={disabled || props.isProtected}
              onClick={bulk ? a.bulkDelete : a.delete}
            >
              {bulk ? `Delete ${n} Samples` : 'Delete'}
            </Menu.Item>
          </>
        )}
      </Menu.Dropdown>
    </Menu>
  );
}
