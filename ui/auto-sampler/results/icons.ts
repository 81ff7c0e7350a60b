// Line-icon paths of the auto-sampler's results and guide (24-unit grid).
export const ICONS = {
  play: 'M7 5l12 7-12 7z',
  retake: 'M4 12a8 8 0 1 0 2.3-5.6M4 4v4h4',
  check: 'M5 12l5 5 9-10',
  alert: 'M12 8v5M12 16.5v.5M12 3l10 18H2z',
  settings: 'M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6zM12 2v3M12 19v3M2 12h3M19 12h3',
  arrowRight: 'M4 12h16M14 6l6 6-6 6',
  arrowDown: 'M12 4v16M6 14l6 6 6-6',
} as const;
