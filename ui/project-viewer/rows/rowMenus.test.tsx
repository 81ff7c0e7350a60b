// Which right-clicks on a group's rows open a menu: the pattern row and the pad lanes offer
// their exports; a pattern block and the group header have no actions and open nothing, not
// even the menu of the row around them.
import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import type { GroupTimelineData } from '../model/useProjectTimeline';
import { timelineEvent } from '../testing/timelineEvent';
import { GroupSection } from './GroupSection';
import type { RowContext, RowMenuRequest } from './rowContext';

beforeAll(() => stubMatchMedia());
afterEach(() => cleanup());

const scene = (sceneIndex: number) => ({
  sceneIndex,
  startTick: sceneIndex * 384,
  endTick: (sceneIndex + 1) * 384,
  startPixel: sceneIndex * 80,
  endPixel: (sceneIndex + 1) * 80,
  durationTicks: 384,
  durationBars: 1,
});

function renderGroup(hasEvents: boolean) {
  const menus: RowMenuRequest[] = [];
  const none = () => null;
  const ctx = {
    pixelsPerBeat: 20,
    timelineWidth: 160,
    tempo: 120,
    barsPerScene: 1,
    boundaries: [scene(0), scene(1)],
    visibleRange: { startTick: 0, endTick: 768 },
    currentScene: 0,
    pendingScene: null,
    previewsDisabled: false,
    playhead: {
      activeTargetId: null,
      playheadRef: { current: { startTime: 0, duration: 0, playbackRate: 1 } },
      now: () => 0,
    },
    selectedNote: null,
    waveformKey: 0,
    freeRunning: false,
    loopPhaseSeconds: 0,
    visibleParams: new Set(),
    displayMode: 'overlay',
    pianoRoll: false,
    sounds: {
      getAudioBuffer: none,
      getRootNote: none,
      getPlayMode: none,
      getNativeSampleRate: none,
      getThumbnail: none,
      renderRangeThumbnail: none,
      renderPlaybackThumbnail: none,
    },
    curveIndex: new Map(),
    preview: vi.fn(),
    selectNote: vi.fn(),
    openInspector: vi.fn(),
    navigateToScene: vi.fn(),
    openRowMenu: (request: RowMenuRequest) => void menus.push(request),
  } as unknown as RowContext;
  const events = hasEvents ? [timelineEvent(0), timelineEvent(96)] : [];
  const data: GroupTimelineData = {
    sceneData: [
      { sceneIndex: 0, patternVariant: 1 },
      { sceneIndex: 1, patternVariant: 2 },
    ],
    automationCurves: [],
    noteEvents: events,
    noteEventsByScene: new Map(hasEvents ? [[0, events]] : []),
    padLanes: [{ padAddress: 0, soundId: 1, soundName: 'Kick', midiNote: 60, events }],
    activePadCounts: hasEvents ? 1 : 0,
  };
  render(
    <MantineProvider>
      <GroupSection
        ctx={ctx}
        group="a"
        data={data}
        pads={[]}
        expanded
        showAll
        onToggleExpand={() => undefined}
        onToggleShowAll={() => undefined}
      />
    </MantineProvider>,
  );
  return menus;
}

describe('right-click menus of a group', () => {
  it.each([
    ['a pattern block', () => screen.getByLabelText('Pattern A02, scene 2')],
    ['the group header', () => screen.getByTestId('group-header-a')],
  ])('%s opens no menu, and not the group row’s either', (_, target) => {
    const menus = renderGroup(true);
    const event = fireEvent.contextMenu(target());
    expect(event).toBe(false); // the browser's own menu stays away too
    expect(menus).toEqual([]);
  });

  it('the pattern row beside the blocks opens the group’s export menu', () => {
    const menus = renderGroup(true);
    fireEvent.contextMenu(screen.getByTestId('group-row-a'));
    expect(menus).toEqual([
      expect.objectContaining({ kind: 'group', group: 'a', hasEvents: true }),
    ]);
  });

  it('a pad lane header opens that pad’s menu, marked empty when the lane has no notes', () => {
    const menus = renderGroup(false);
    fireEvent.contextMenu(screen.getByTitle('1 Kick'));
    expect(menus).toEqual([
      expect.objectContaining({ kind: 'pad', group: 'a', padIndex: 0, hasEvents: false }),
    ]);
  });
});
