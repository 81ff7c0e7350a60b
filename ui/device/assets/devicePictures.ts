// The pictures of the device models, keyed by the name of their drawing
// ("device-<key>.svg" in this folder, the key a model's `picture` in the model table): the
// device page and the app's splash screen draw them. The folder is the one list of the
// drawings: `npm run icons` renders each beside the asset table's others, and the native
// asset test checks each is in the built table.
const drawings = import.meta.glob<string>('./device-*.svg', { eager: true, import: 'default' });

export const DEVICE_PICTURES: Readonly<Record<string, string>> = Object.fromEntries(
  Object.entries(drawings).map(([file, url]) => [
    file.slice('./device-'.length, -'.svg'.length),
    url,
  ]),
);
