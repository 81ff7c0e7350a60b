// Line drawings of the packs page's icon buttons.
export const PACK_ICONS = {
  folder: 'M3 6h6l2 2h10v11H3z M12 11v5 M9.5 13.5L12 16l2.5-2.5',
  zip: 'M6 3h9l4 4v14H6z M15 3v4h4 M11 6h2 M11 9h2 M11 12h2 M10.5 15h3v3h-3z',
  plus: 'M12 5v14 M5 12h14',
  play: 'M7 5l12 7-12 7z',
  stop: 'M6 6h12v12H6z',
} as const;
