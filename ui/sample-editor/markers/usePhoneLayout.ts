// Whether the marker dialog takes its phone layout: decided by the device, not the window
// width, since a narrow desktop window still has a precise pointer.
import { isPhone } from '../../core';

export function usePhoneLayout(): boolean {
  return isPhone;
}
