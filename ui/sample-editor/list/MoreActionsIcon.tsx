// The overflow-menu icon: a horizontal ellipsis on Apple systems, a vertical one elsewhere.
import { isIOS } from '../../core';

const isApple = () =>
  isIOS || (typeof navigator !== 'undefined' && /Mac/i.test(navigator.platform));

export function MoreActionsIcon({ size = 16 }: { size?: number }) {
  const horizontal = isApple();
  const dots = horizontal
    ? [
        [5, 12],
        [12, 12],
        [19, 12],
      ]
    : [
        [12, 5],
        [12, 12],
        [12, 19],
      ];
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="currentColor" aria-hidden>
      {dots.map(([x, y]) => (
        <circle key={`${x}-${y}`} cx={x} cy={y} r={2} />
      ))}
    </svg>
  );
}
