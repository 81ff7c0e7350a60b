// The questions before a drag moves sounds: "Move Sample?", "Swap Samples?" and the batch
// "Move <n> Samples?", with the projects that still point at the moved slots.
import { notifications } from '@mantine/notifications';
import { useState } from 'react';
import type { NumberRange } from '../../device';
import { planBatchMove } from '../model/batchMovePlan';
import { slotDisplayName, type SlotMap } from '../model/slotModel';
import type { SlotWork } from '../operations/SlotWork';
import type { OperationConfirm } from './ConfirmDialogs';

const projectIds = (ids: readonly string[]) =>
  ids.map((id) => `P${id.padStart(2, '0')}`).join(', ');
const verbFor = (projects: readonly string[]) =>
  projects.length === 1 ? 'references' : 'reference';

export function useMoveAsks(options: {
  slotMap: SlotMap;
  busy: boolean;
  work: SlotWork;
  /** The slots the connected model has. */
  slots: NumberRange;
}) {
  const { slotMap, busy, work } = options;
  const [confirm, setConfirm] = useState<OperationConfirm | null>(null);
  const nameOf = (slot: number) => slotDisplayName(slotMap.get(slot), `Slot ${slot}`);

  const askMoveOrSwap = (a: number, b: number) => {
    if (!slotMap.has(a) || a === b || busy) return;
    const swap = slotMap.has(b);
    const projects = [
      ...new Set([
        ...(slotMap.get(a)?.usedInProjects ?? []),
        ...(slotMap.get(b)?.usedInProjects ?? []),
      ]),
    ].sort();
    const verb = verbFor(projects);
    setConfirm({
      title: swap ? 'Swap Samples?' : 'Move Sample?',
      text: swap
        ? `Swap “${nameOf(a)}” (slot ${a}) with “${nameOf(b)}” (slot ${b})?`
        : `Move “${nameOf(a)}” from slot ${a} to slot ${b}?`,
      notice:
        projects.length === 0
          ? undefined
          : swap
            ? {
                title: 'Projects Use These Slots',
                text: `${projectIds(projects)} ${verb} slot ${a} or ${b}. After the swap those projects will play the swapped samples. Project files on the device are not modified.`,
              }
            : {
                title: 'Projects Use This Slot',
                text: `${projectIds(projects)} ${verb} slot ${a}. After the move those projects will point at an empty slot. Project files on the device are not modified.`,
              },
      confirmLabel: swap ? 'Swap' : 'Move',
      color: swap ? 'grape' : 'blue',
      run: () => void work.moveOrSwap(a, b, projects),
    });
  };

  const askBatchMove = (slots: number[], target: number) => {
    if (busy) return;
    const plan = planBatchMove(slots, target, (s) => slotMap.has(s), options.slots);
    if (plan.kind === 'empty') return;
    if (plan.kind === 'outOfRange') {
      notifications.show({ color: 'red', title: 'Out of Range', message: plan.message });
      return;
    }
    const dragged = new Set(slots);
    const occupied = new Set(plan.occupiedTargets);
    const projects = [
      ...new Set(slots.flatMap((s) => slotMap.get(s)?.usedInProjects ?? [])),
    ].sort();
    const k = plan.occupiedTargets.length;
    setConfirm({
      title: `Move ${plan.count} Samples?`,
      text:
        `Move ${plan.count} samples to slots ${target}-${plan.last}?` +
        (k > 0
          ? ` ${k} target ${k === 1 ? 'slot is' : 'slots are'} occupied (${plan.occupiedTargets.join(', ')}). ${k === 1 ? 'It' : 'These'} will be skipped.`
          : ''),
      notice:
        projects.length === 0
          ? undefined
          : {
              title: 'Projects Use These Slots',
              text: `${projectIds(projects)} ${verbFor(projects)} one or more of these slots. After the move those projects will point at empty slots. Project files on the device are not modified.`,
            },
      pairs: plan.pairs
        .slice(0, 10)
        .map((p) => ({ ...p, name: nameOf(p.from), occupied: occupied.has(p.to) })),
      more: Math.max(0, plan.pairs.length - 10),
      confirmLabel: 'Move All',
      color: 'blue',
      run: () =>
        void work.batchMove(plan.pairs.filter((p) => !slotMap.has(p.to) || dragged.has(p.to))),
    });
  };

  return { confirm, close: () => setConfirm(null), askMoveOrSwap, askBatchMove };
}
