// Every guided tour: the page it belongs to, its steps in order and when the page is
// ready for it.
import { shellIntegrations } from '../../core/registry';
import { hasHelpLinks } from './helpLinks';
import type { Align, Side, Tour, TourStep } from './tourTypes';

const $ = (target: string) => document.querySelector(`[data-tour="${target}"]`);
const present = (target: string) => () => $(target) !== null;

// True when the marked element is present and no loading overlay sits inside `scope`.
function presentWithoutOverlay(target: string, scope: (el: Element) => Element | null) {
  return () => {
    const el = $(target);
    if (!el) return false;
    const area = scope(el);
    return !area?.querySelector('.mantine-LoadingOverlay-root');
  };
}

function step(
  target: string,
  title: string,
  sideAlign: `${Side}/${Align}`,
  body: string,
  extra: Partial<TourStep> = {},
): TourStep {
  const [side, align] = sideAlign.split('/') as [Side, Align];
  return { target, title, body, side, align, ...extra };
}

// For a step whose control shows only in some states of its page: why it may be missing
// and how to bring it up.
const needs = (text: string): Partial<TourStep> => ({ needs: text });

const GUIDE_NEEDS =
  'The Guide panel opens beside the page in a wide window: widen the window, then press Show guide at the top right.';

const demo = (before: string, after: string): Partial<TourStep> => ({
  beforeAction: before,
  afterAction: after,
  deferTarget: true,
});

export const TOURS: Tour[] = [
  {
    id: 'welcome',
    label: 'Welcome tour',
    description: 'A quick orientation to the layout and where to find things.',
    steps: [
      step(
        'welcome.connection',
        'Device Status',
        'bottom/end',
        'This shows whether an EP device is connected over USB.  You can explore the tools now and connect your device when you are ready.',
        {
          connectedBody:
            'This shows whether an EP device is connected over USB.  Yours is connected now, so every tool can reach it.',
        },
      ),
      step(
        'welcome.nav',
        'Your Tools',
        'right/start',
        'Every tool lives here in the sidebar.  Start with the sample editor, then work through the rest at your own pace.',
      ),
      step(
        'welcome.guide',
        'The Guide Panel',
        'left/start',
        'Hover over any control and this panel explains what it does.  Every tool also has its own tour behind the Tour This Tool button up here, and you can replay any of them from Settings.',
        { beforeAction: 'app.open-guide', needs: GUIDE_NEEDS },
      ),
      step(
        'welcome.guide-links',
        'Docs And Videos',
        'left/end',
        'These open the full documentation and the video tutorials on YouTube.  Handy when you want more depth than the Guide gives you.',
        {
          // shown once the guide panel has opened
          deferTarget: true,
          needs: GUIDE_NEEDS,
          leaveOut: {
            when: () => !hasHelpLinks(),
            why: 'this build carries no documentation or video links',
          },
        },
      ),
    ],
  },
  {
    id: 'device-info',
    route: '/device-info',
    label: 'Device Info tour',
    description: 'Check your device health, storage and backups at a glance.',
    isReady: present('device-info.identity'),
    steps: [
      step(
        'device-info.identity',
        'Device Health',
        'bottom/start',
        'The connected device, its firmware and its serial number.  Check here first when something seems off.',
      ),
      step(
        'device-info.storage',
        'Storage Use',
        'top/center',
        'How much of the device memory your samples use, and how much is left.',
      ),
      step(
        'device-info.backup',
        'Backup Status',
        'left/center',
        'When this device was last backed up.  Back up before big changes.',
      ),
      step(
        'device-info.quick-actions',
        'Quick Actions',
        'top/center',
        'Shortcuts to the tasks you need most often with this device.',
      ),
    ],
  },
  {
    id: 'sample-editor',
    route: '/sample-editor',
    label: 'Sample Editor tour',
    description: 'Build a sample or multisample and save it for your EP device.',
    isReady: present('sample-editor.mode'),
    steps: [
      step(
        'sample-editor.mode',
        'Editor Mode',
        'bottom/start',
        'Choose between a single sample, a multisample instrument and a drum kit.',
      ),
      step(
        'sample-editor.multisample',
        'Multisample Creator',
        'top/center',
        'Build melodic instruments for the EP-40.  Drop samples onto the keyboard, set their root notes and the zones are mapped for you, ready to play chromatically.',
        demo('sample-editor.demo-multisample', 'sample-editor.end-mode-demo'),
      ),
      step(
        'sample-editor.add-samples',
        'Add Samples',
        'bottom/end',
        'Browse for WAV, AIFF or MP3 files, or drag them onto the editor.  You can also drop in an OP-1 drum kit or a sample pack to import all the samples at once.',
        demo('sample-editor.demo-multisample', 'sample-editor.end-mode-demo'),
      ),
      step(
        'sample-editor.kit',
        'Drum Kit Creator',
        'top/center',
        'Lay out one sound per pad and save the whole kit in one go.',
        demo('sample-editor.demo-kit', 'sample-editor.end-mode-demo'),
      ),
      step(
        'sample-editor.params',
        'Sound Parameters',
        'right/start',
        'Trim, tune, fade and shape the sound.  Changes are heard on the next preview.',
      ),
      step(
        'sample-editor.output',
        'Output Settings',
        'left/start',
        'Sample rate, bit depth and channels of the file you save.',
      ),
      step(
        'sample-editor.save',
        'Save Sample',
        'top/start',
        'Save the result to your computer or send it straight to your device.',
      ),
    ],
  },
  {
    id: 'batch-processor',
    route: '/batch-processor',
    label: 'Batch Processor tour',
    description: 'Process a folder of audio with one set of settings.',
    isReady: present('batch-processor.mode'),
    steps: [
      step(
        'batch-processor.mode',
        'Sample Mode',
        'bottom/start',
        'Pick what kind of samples the batch should produce.',
      ),
      step(
        'batch-processor.upload',
        'Add Audio',
        'top/center',
        'Add files or a whole folder to the batch.',
        needs(
          'The batch already holds files, so the drop zone is put away: press Clear All to see it again.',
        ),
      ),
      step(
        'batch-processor.parameters',
        'Sound Parameters',
        'right/start',
        'One set of settings applied to every file in the batch.',
        needs('Add a file first: the sound parameters appear once the batch has an item.'),
      ),
      step(
        'batch-processor.export',
        'Export Batch',
        'top/start',
        'Process everything and save it as a ZIP or upload it to your device.',
        needs('Add a file first: the export options appear once the batch has an item.'),
      ),
    ],
  },
  {
    id: 'auto-sampler',
    route: '/auto-sampler',
    label: 'Auto-Sampler tour',
    description: 'Record a synth automatically across a range of notes.',
    isReady: present('auto-sampler.input'),
    steps: [
      step(
        'auto-sampler.input',
        'Input Setup',
        'right/start',
        'Choose the MIDI output that plays your synth and the audio input that records it.',
      ),
      step(
        'auto-sampler.range',
        'Recording Config',
        'left/start',
        'Set the notes to record, how long each is held and the gap between them.',
      ),
      step(
        'auto-sampler.processing',
        'Audio Processing',
        'top/start',
        'Trimming and normalising applied to every recorded note.',
      ),
      step(
        'auto-sampler.start',
        'Start Recording',
        'top/center',
        'Start the run and let the auto-sampler play and record each note.',
      ),
    ],
  },
  {
    id: 'file-manager',
    route: '/file-manager',
    label: 'File Manager tour',
    description: 'Browse device slots, run bulk actions and filter your samples.',
    isReady: presentWithoutOverlay('file-manager.slots', (el) => el.closest('.mantine-Card-root')),
    steps: [
      step(
        'file-manager.slots',
        'Device Slots',
        'top/center',
        'Every sample slot on your device.  Drop files onto a slot to upload them.',
      ),
      step(
        'file-manager.select',
        'Bulk Actions',
        'bottom/end',
        'Select several slots at once to act on all of them together.',
        needs(
          'Selecting slots needs your own device with samples on it; the demo device shown without one is read-only. Connect your EP over USB to use it.',
        ),
      ),
      step(
        'file-manager.context-menu',
        'Selection Actions',
        'right/start',
        'With samples selected, the right-click menu works on the whole selection.  Download them, export them as a zip, save them as a sample pack, optimise them or delete them in one go.',
        {
          ...demo('file-manager.demo-selection', 'file-manager.end-demo-selection'),
          needs:
            'The selection is demonstrated on a device with at least two samples: connect your EP over USB, or upload two samples, to see it.',
        },
      ),
      step(
        'file-manager.search',
        'Search And Filter',
        'bottom/start',
        'Find samples by name or narrow the list down.',
      ),
      step(
        'file-manager.tabs',
        'Sample Banks',
        'bottom/start',
        'Switch between the banks of sample slots.',
      ),
    ],
  },
  {
    id: 'sample-packs',
    route: '/sample-packs',
    label: 'Sample Packs tour',
    description: 'Build, tag and share curated bundles of samples.',
    isReady: present('sample-packs.list'),
    steps: [
      step(
        'sample-packs.list',
        'Your Packs',
        'right/start',
        'All the sample packs in your library.',
      ),
      step(
        'sample-packs.create',
        'Create And Import',
        'bottom/end',
        'Start a new pack or import one from a file.',
      ),
      step(
        'sample-packs.actions',
        'Export And Push',
        'bottom/end',
        'Export a pack as a file or push it to your device.',
        needs(
          'Create or import a pack, then pick it in the list: its export and push buttons appear beside it.',
        ),
      ),
    ],
  },
  {
    id: 'project-viewer',
    route: '/project-viewer',
    label: 'Project Viewer tour',
    description: 'Inspect the pads, patterns and settings inside a project.',
    isReady: () =>
      $('project-viewer.tabs') !== null && !document.querySelector('.mantine-LoadingOverlay-root'),
    unavailable: {
      // the page stands ready to load one, and nothing is loading
      when: () =>
        $('project-viewer.load') !== null &&
        !document.querySelector('.mantine-LoadingOverlay-root'),
      reason:
        'The Project Viewer tour needs an open project. Connect your device and load a project from one of its slots, or open one from the Project Library, then start this tour again.',
    },
    steps: [
      step(
        'project-viewer.tabs',
        'Pad And Timeline',
        'bottom/start',
        'Switch between the pad view and the pattern timeline.',
      ),
      step(
        'project-viewer.load',
        'Load A Project',
        'bottom/end',
        'Open a project from your device, your library or a file.',
        needs(
          'A project opened from the library is shown on its own: open the Project Viewer from the sidebar to load one from your device.',
        ),
      ),
      step(
        'project-viewer.pads',
        'Pad Grid',
        'right/start',
        'Every pad of the project and the sound it plays.',
        needs('The pad grid is on the Pad View tab: switch to it to see the pads.'),
      ),
      step(
        'project-viewer.save',
        'Save To Library',
        'bottom/start',
        'Keep a copy of this project in your library.',
        needs(
          'Saving to the library is offered for a project loaded from your device; a project opened from the library is already there.',
        ),
      ),
    ],
  },
  {
    id: 'project-library',
    route: '/project-library',
    label: 'Project Library tour',
    description: 'Pull projects from your device, import files and organise them.',
    isReady: present('project-library.pull'),
    steps: [
      step(
        'project-library.pull',
        'Pull From Device',
        'bottom/end',
        'Copy projects from the connected device into your library.',
      ),
      step(
        'project-library.import',
        'Import Projects',
        'bottom/end',
        'Add project files from your computer.',
      ),
      step(
        'project-library.select',
        'Organise In Bulk',
        'bottom/start',
        'Select several projects to tag, export or delete them together.',
      ),
      step(
        'project-library.filters',
        'Search And Filter',
        'bottom/end',
        'Find projects by name, tag or device.',
      ),
      step(
        'project-library.context-menu',
        'Project Actions',
        'right/start',
        'Right-click any project for the full set of actions.  Rename it, edit its tags, duplicate it, convert it for another EP device, export it as a backup file or restore it straight to your device.',
        {
          ...demo('project-library.open-context-menu', 'project-library.close-context-menu'),
          needs:
            'The menu is shown on the first project of the list: import a project or pull one from your device to see it.',
        },
      ),
    ],
  },
  {
    id: 'project-sets',
    route: '/project-sets',
    label: 'Project Sets tour',
    description: 'Group projects into a gig-ready set for your device.',
    isReady: present('project-sets.new'),
    steps: [
      step('project-sets.new', 'New Set', 'bottom/end', 'Start a new set of projects.'),
      step(
        'project-sets.capture',
        'Capture Device',
        'bottom/start',
        'Save the projects on your device as a set.',
      ),
      step(
        'project-sets.add',
        'Add Projects',
        'top/start',
        'Pick projects from your library for the set.',
        needs('Create a set with New Set first: projects are added to the set you pick.'),
      ),
      step(
        'project-sets.load',
        'Back Up And Load',
        'top/end',
        'Back up the device, then load the whole set onto it.',
        needs('Create a set with New Set first: backing up and loading work on the set you pick.'),
      ),
    ],
  },
  {
    id: 'insights',
    route: '/insights',
    label: 'Insights tour',
    description: 'Explore stats computed locally from your project library.',
    isReady: present('insights.tabs'),
    unavailable: {
      when: () => document.querySelector('[data-testid="insights-empty"]') !== null,
      reason:
        'Insights needs at least one project in your library. Import a project or pull one from your device in the Project Library, then start this tour again.',
    },
    steps: [
      step('insights.tabs', 'Explore Stats', 'bottom/start', 'Browse the statistics by topic.'),
      step(
        'insights.wrapped',
        'Annual Wrapped',
        'bottom/end',
        'A look back at your year of music making.',
      ),
      step(
        'insights.privacy',
        'Private By Default',
        'top/center',
        'Everything here is computed on your computer and never leaves it.',
      ),
    ],
  },
  {
    id: 'backup-restore',
    route: '/backup-restore',
    label: 'Backup & Restore tour',
    description: 'Back up your device, restore a backup and export samples.',
    isReady: present('backup-restore.backup'),
    steps: [
      step(
        'backup-restore.backup',
        'Device Backup',
        'bottom/start',
        'Take a full backup of the connected device.',
      ),
      step(
        'backup-restore.restore',
        'Restore Backup',
        'top/start',
        'Put a backup back onto your device.',
      ),
      step(
        'backup-restore.export',
        'Export Samples',
        'top/start',
        'Save every sample on the device as files.',
      ),
      step(
        'backup-restore.device-management',
        'Device Management',
        'top/start',
        'Clear samples or projects, or reset the device.',
      ),
    ],
  },
];

// A tour of a page that is not built would wait for controls that never appear: only
// tours without a page, or of a page some tool has registered, are offered.
export const isTourBuilt = (tour: Tour, pages = shellIntegrations.pages) =>
  !tour.route || !!pages[tour.route];

export const availableTours = (pages = shellIntegrations.pages) =>
  TOURS.filter((t) => isTourBuilt(t, pages));

export const getTourById = (id: string) => TOURS.find((t) => t.id === id && isTourBuilt(t));
export const getTourForRoute = (path: string) =>
  TOURS.find((t) => t.route === path && isTourBuilt(t));
