// What ui/file-manager offers: its registration, which the shell calls, and the names code
// outside the folder imports from here (`npm run name-exports` keeps the list to those).
export { registerFileManager } from './register';
