// The backup archive reader's fuzz target, for the archive fuzz run over every reader.
export { fuzzTarget as backupArchive } from '../archive/BackupArchive.fuzz';
