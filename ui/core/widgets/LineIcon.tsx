// A small line drawing on a 24-unit grid, drawn in the text colour; tools keep their own
// path tables and draw them through this, so every icon of the UI has the same weight.
export function LineIcon({
  d,
  size = 16,
  label,
  strokeWidth = 1.8,
}: {
  d: string;
  /** Pixels, or a CSS length such as "0.9em" to grow with the text beside it. */
  size?: number | string;
  label?: string;
  strokeWidth?: number;
}) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={strokeWidth}
      strokeLinecap="round"
      strokeLinejoin="round"
      {...(label ? { role: 'img', 'aria-label': label } : { 'aria-hidden': true })}
    >
      <path d={d} />
    </svg>
  );
}
