// Every route without a device, in every theme and at Extra Large text: no serious, critical
// or heading findings, nothing the contrast audit refuses and no button label cut off
// (support/accessibilityWalk.ts). Each route is opened once and the themes and text size are
// switched in place, as the settings do.
import { describeAccessibilityWalk } from '../support/accessibilityWalk';

describeAccessibilityWalk('accessibility of every screen', 'axe');
