export const PRODUCT_NAME = 'Tamblewick';
// The UI build's own version; the host application's version is read through the host.
export const APP_VERSION = '1.6.0';
