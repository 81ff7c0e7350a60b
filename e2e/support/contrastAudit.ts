// An in-page audit of what axe-core leaves out: the 3:1 boundary of controls that need
// one to be seen (fields, check boxes, switches, outlined buttons) and the 4.5:1 text of
// every enabled button and badge, measured over the colours actually painted beneath.
export const CONTRAST_AUDIT = `(() => {
  const parse = (c) => {
    const m = /rgba?\\(([^)]+)\\)/.exec(c || '');
    if (!m) return null;
    const p = m[1].split(/[\\s,\\/]+/).filter(Boolean).map(Number);
    return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
  };
  const over = (top, under) => {
    const a = top[3];
    return [0, 1, 2].map((i) => top[i] * a + under[i] * (1 - a)).concat(1);
  };
  const lum = (c) => {
    const f = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]);
  };
  const ratio = (a, b) => {
    const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
  };
  const beneath = (el) => {
    const layers = [];
    for (let e = el.parentElement; e; e = e.parentElement) {
      const c = parse(getComputedStyle(e).backgroundColor);
      if (c && c[3] > 0) {
        layers.push(c);
        if (c[3] >= 1) break;
      }
    }
    return layers.reduceRight((base, layer) => over(layer, base), [255, 255, 255, 1]);
  };
  const shown = (el) => {
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden';
  };
  const name = (el) => (el.getAttribute('aria-label') || el.textContent || el.className || el.tagName).trim().slice(0, 40);
  const findings = [];
  const boundaries = document.querySelectorAll(
    '.mantine-Input-input, .mantine-Checkbox-input, .mantine-Switch-track, .mantine-Radio-radio, button[data-variant="default"], button[data-variant="outline"], a[data-variant="default"]',
  );
  for (const el of boundaries) {
    if (!shown(el) || el.disabled || el.closest('[data-disabled], :disabled')) continue;
    if (el.closest('.mantine-Tabs-tab')) continue; // a tab is its label
    const s = getComputedStyle(el);
    const under = beneath(el);
    const fill = over(parse(s.backgroundColor) || [0, 0, 0, 0], under);
    const width = parseFloat(s.borderTopWidth) || 0;
    const edge = width > 0 ? over(parse(s.borderTopColor) || [0, 0, 0, 0], under) : null;
    const best = Math.max(ratio(fill, under), edge ? ratio(edge, under) : 1);
    if (best < 3) findings.push('boundary ' + best.toFixed(2) + ':1 ' + name(el));
  }
  for (const el of document.querySelectorAll('button, .mantine-Badge-root')) {
    if (!shown(el) || el.disabled || el.closest('[data-disabled], :disabled, [aria-hidden="true"]')) continue;
    if (!(el.textContent || '').trim()) continue;
    const s = getComputedStyle(el);
    const fill = over(parse(s.backgroundColor) || [0, 0, 0, 0], beneath(el));
    // A badge inside a button (an accordion header's "Required") is audited on its own; the
    // button's ink is its own label's, not the badge's.
    const label = el.querySelector(el.classList.contains('mantine-Badge-root') ? '.mantine-Badge-label' : '.mantine-Button-label') || el;
    const ink = over(parse(getComputedStyle(label).color) || [0, 0, 0, 1], fill);
    const size = parseFloat(getComputedStyle(label).fontSize);
    const bold = Number(getComputedStyle(label).fontWeight) >= 700;
    const needed = size >= 24 || (bold && size >= 18.66) ? 3 : 4.5;
    const r = ratio(ink, fill);
    if (r < needed) findings.push('text ' + r.toFixed(2) + ':1 ' + name(el));
  }
  return [...new Set(findings)];
})()`;
