// The picture beside each stem's name: line drawings on a 24-unit grid, drawn with the
// UI's line-icon widget so they show on every system whatever its fonts.
export const STEM_ICONS: Record<string, string> = {
  // a drum: shell, head and two sticks
  drums: 'M4 10a8 3 0 1 0 16 0a8 3 0 1 0-16 0 M4 10v6a8 3 0 0 0 16 0v-6 M6 3l5 6 M18 3l-5 6',
  // a loudspeaker with its waves
  bass: 'M4 9h4l5-4v14l-5-4H4z M16 9a4 4 0 0 1 0 6 M19 6a8 8 0 0 1 0 12',
  // a microphone on its stand
  vocals: 'M9 4a3 3 0 0 1 6 0v7a3 3 0 0 1-6 0z M6 11a6 6 0 0 0 12 0 M12 17v4 M9 21h6',
  // a stack of layers for everything else
  other: 'M4 7l8-4 8 4-8 4z M4 12l8 4 8-4 M4 17l8 4 8-4',
  // a guitar body and neck
  guitar: 'M10 11a5 5 0 1 0 3 3z M12 12l8-8 M18 2l4 4 M8.5 15.5h0.01',
  // a keyboard
  piano: 'M3 6h18v12H3z M7 6v7 M11 6v7 M15 6v7 M19 6v7 M5 13h14',
};

/** The chosen song's mark: two beamed notes. */
export const SONG_ICON =
  'M9 18V5l11-2v13 M9 18a3 3 0 1 1-6 0a3 3 0 1 1 6 0 M20 16a3 3 0 1 1-6 0a3 3 0 1 1 6 0';
