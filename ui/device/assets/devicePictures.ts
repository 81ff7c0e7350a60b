// The pictures of the device models, keyed by the name of their drawing ("device-<key>.svg"
// in this folder, the key a model's `picture` in the model table): the device page and the
// app's splash screen draw them. The record is typed by the table's keys, so a model whose
// drawing is not imported here does not compile; the folder itself is the list the icon
// script renders and the native asset test checks.
import type { DevicePictureKey } from '../models/deviceModels';
import ep1320 from './device-ep1320.svg';
import ep133 from './device-ep133.svg';
import ep40 from './device-ep40.svg';

export const DEVICE_PICTURES: Readonly<Record<DevicePictureKey, string>> = { ep40, ep133, ep1320 };
