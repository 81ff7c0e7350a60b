// Whether the stem splitter can be offered: the rules the shell asks to hide its tool and
// redirect its route.
import { isMobilePlatform } from '../core';

type StatusLike = { sidecar_available?: boolean } | null;

export function isStemsEngineMissing(status: StatusLike, mobile = isMobilePlatform): boolean {
  if (!status) return false;
  return mobile ? status.sidecar_available !== true : status.sidecar_available === false;
}

export function isStemSplitterUnavailable(
  status: StatusLike,
  failed: boolean,
  mobile = isMobilePlatform,
): boolean {
  if (status) return isStemsEngineMissing(status, mobile);
  return mobile && failed;
}
