// Hover help of the file manager: a title and text per control for the guide panel. Texts
// that name a count or a shortcut are built from the page's state.
import { connectToUse, type NumberRange } from '../../device';

export type HelpEntry = readonly [title: string, text: string];

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

/** "⌘" on Apple systems, "Ctrl+" elsewhere: how the shortcut key is written in help texts. */
export const shortcutKey = (apple: boolean) => (apple ? '⌘' : 'Ctrl+');

export const FILE_MANAGER_HELP = {
  autoPreview: [
    'Auto-preview',
    'When enabled, selecting a sample row automatically plays a preview. Use arrow keys to browse through samples quickly.',
  ],
  showOnlyUsed: [
    'Filter by Project Usage',
    'When enabled, only shows samples that are currently used in one or more projects. Useful for identifying which samples are safe to delete without affecting your projects.',
  ],
  protectUsed: [
    'Protect Project Samples',
    'When enabled, prevents deletion and overwriting of samples that are used in projects. Disable this to allow changes to project samples.',
  ],
  caching: [
    'Caching',
    'Loading file list from your device. This happens automatically when you connect or switch tabs.',
  ],
  metadata: [
    'Loading Metadata',
    'Reading sample information (channels, bit depth, duration) from device files. This may take a moment for large samples.',
  ],
  cancelUpload: [
    'Cancel Upload',
    'Stop the current upload operation. Files already uploaded will remain on the device.',
  ],
  selectAllOnDevice: [
    'Select All On Device',
    'Select every sample across all banks on the device in one go, ready for a bulk action like Optimise, Export or Delete.',
  ],
  clear: ['Clear Selection', 'Deselect every selected sample.'],
  noDevice: ['Device Required', connectToUse('to browse and manage samples')],
  playbackLocation: [
    'Playback Location',
    'Choose where to preview samples. "Device" plays through the device speaker. "Computer" downloads the sample and plays through your computer speakers.',
  ],
  search: [
    'Search Samples',
    'Type to search by sample name or slot number across all tabs.  Press Enter to jump to the next match, Shift+Enter for the previous match, Escape to clear.',
  ],
  optimise: [
    'Optimise',
    'Shrink the selected samples.  In the dialog you can sum stereo to mono (optional) and set a maximum sample rate; 24-bit samples are also brought down to 16-bit.  This rewrites the samples in place.',
  ],
  batchProcess: [
    'Batch Process',
    'Load the selected samples into the Batch Processor, where you can pitch shift, normalise, change bit depth and more, then write the results back to the device.',
  ],
  findDuplicates: [
    'Find Duplicates',
    'Scan for duplicate samples on your device. Duplicates are detected by file size and content hash.',
  ],
  refresh: [
    'Refresh',
    'Reload the file list and project data from your device.  Use this after making changes directly on the device (e.g. assigning samples to projects, duplicating sounds).',
  ],
  tabs: [
    'Sample Categories',
    'Browse your device samples organised by bank, matching the layout on your device. Click a tab to switch banks. Double-click a tab name to rename it. Banks marked ROM hold factory content that cannot be deleted or replaced.',
  ],
  selectAllBox: [
    'Select All',
    'Tick to select every sample in the current tab (respects the active search and filters); tick again to clear them.',
  ],
  typeHeader: [
    'Sample Type',
    'Playback mode from TNGE metadata: Oneshot (plays once), Key (chromatic pitch), Legato (monophonic glide), Loop (sustaining loop) or Multi (multisample with zones). Click to sort.',
  ],
  channelsHeader: [
    'Channels',
    'Audio channel configuration. Mono (1 channel) or stereo (2 channels). Mono samples use less storage space.',
  ],
  bitDepthHeader: [
    'Bit Depth',
    'Audio resolution in bits per sample. 16-bit is standard for EP devices. Higher bit depths provide more dynamic range but larger file sizes.',
  ],
  sampleRateHeader: [
    'Sample Rate',
    'Audio quality in samples per second. 44.1 kHz is CD quality, 22 kHz saves space. Higher rates mean better quality but larger files.',
  ],
  durationHeader: [
    'Duration',
    'Length of the audio sample in seconds. Longer samples use more storage space on your device.',
  ],
  sizeHeader: [
    'File Size',
    'Storage space used by this sample on your device. Your EP device has limited storage, so managing file sizes is important.',
  ],
  usedInHeader: [
    'Used In Projects',
    'Shows which projects use this sample. Samples used in projects display project badges (P01, P02, etc.). Deleting a sample used in projects will affect those projects.',
  ],
  actionsHeader: [
    'Actions',
    'Row actions: preview, open in Sample Editor, download to computer and delete. On desktop hover a row to reveal them. On phone use Preview or More. Select multiple rows for bulk actions.',
  ],
} as const satisfies Record<string, HelpEntry>;

export const selectionHelp = (n: number): HelpEntry => [
  'Selected Samples',
  `${n} ${plural(n, 'sample', 'samples')} selected. Click slots to select, Shift+click to select a range, Cmd/Ctrl+click to toggle selection.`,
];

export const selectModeHelp = (on: boolean): HelpEntry => [
  'Select Samples',
  on
    ? 'Done leaves select mode and clears the selection.'
    : 'Turn on select mode to tick multiple samples with checkboxes for bulk actions like download, optimise or delete.  Shift+click and Cmd/Ctrl+click still work too.',
];

/** The help of each bulk action, for a selection of n samples. */
export const bulkHelp = (n: number) =>
  ({
    download: ['Bulk Download', `Download all ${n} selected samples to your computer.`],
    rename: [
      'Batch Rename',
      `Rename all ${n} selected samples using a pattern. Supports tokens like {n}, {nn}, {name} and {slot}.`,
    ],
    zip: [
      'Export ZIP',
      `Export all ${n} selected samples as a single ZIP archive containing WAV files.`,
    ],
    pack: [
      'Save as Pack',
      `Save the ${n} selected ${plural(n, 'sample', 'samples')} as a local Sample Pack you can push to any EP device later.`,
    ],
    optimise: FILE_MANAGER_HELP.optimise,
    batchProcess: FILE_MANAGER_HELP.batchProcess,
    delete: [
      'Bulk Delete',
      `Delete all ${n} selected samples from your device. Samples can be restored from the recycle bin.`,
    ],
  }) satisfies Record<string, HelpEntry>;

/** The undo button's help: what it undoes (`what`, as `undoWhat` says it) and the history. */
export function undoHelp(what: string, entries: number, apple: boolean): HelpEntry {
  const earlier = entries - 1;
  const history =
    earlier > 0
      ? `${earlier} earlier ${earlier === 1 ? 'operation' : 'operations'} can be undone after it.`
      : 'Only the most recent operation can be undone.';
  return [
    `Undo ${what}`,
    `Click to undo the ${what.charAt(0).toLowerCase()}${what.slice(1)}, or press ${shortcutKey(apple)}Z.  ${history}  Undo is cleared when the device disconnects.  Deletions use the recycle bin, not undo.`,
  ];
}

export const recycleBinHelp = (n: number): HelpEntry => [
  'Recycle Bin',
  `${n} deleted ${plural(n, 'sample', 'samples')} can be restored from the recycle bin.`,
];

/** The slot column's help, naming the slots the connected model has. */
export const slotHeaderHelp = ({ first, last }: NumberRange): HelpEntry => [
  'Slot Number',
  `The sample slot number on your device (${first}-${last}). Each slot can hold one audio sample. Click a filled slot to select it, Shift+click to select a range, Cmd/Ctrl+click to toggle. Click an empty slot to upload a file.`,
];

export const nameHeaderHelp = (apple: boolean): HelpEntry => [
  'Sample Name',
  `The filename of the sample on your device.  Double-click a name to rename it.  Drag a sample onto another slot to move it there, or onto a filled slot to swap the two.  With several slots selected, drag one of them to move the whole selection to consecutive slots.  Press ${shortcutKey(apple)}F to search.`,
];

export const pendingBannerHelp = (family: string, sampleName: string): HelpEntry => [
  'Pending Upload',
  `You clicked "Upload to ${family}" in the sample editor. Click any empty or filled slot to upload "${sampleName}" to that location.`,
];

export const uploadProgressHelp = (current: number, total: number): HelpEntry => [
  'Upload Progress',
  `Uploading samples to your device. Progress: ${current} of ${total} files.`,
];

export const uploadWaitHelp = (holder: string): HelpEntry => [
  'Upload Waiting',
  `Your files upload as soon as ${holder} has finished with the device, so neither writes over the other. Cancel drops them.`,
];

export const downloadProgressHelp = (
  download: { current: number; total: number } | null,
): HelpEntry => [
  'Download Progress',
  download
    ? `Downloading samples from your device. Progress: ${download.current} of ${download.total} files.`
    : 'Downloading the sample from your device so it can be opened in the editor.',
];
