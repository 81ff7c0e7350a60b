// The pack ZIP reader's fuzz target, for the archive fuzz run over every reader.
export { fuzzTarget as packZip } from '../packs/packImportFiles.fuzz';
