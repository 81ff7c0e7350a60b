// The project codec's and backup reader's fuzz targets, for the archive fuzz run over every reader.
export { fuzzTarget as projectDecode } from '../codec/projectCodec.fuzz';
export { fuzzTarget as projectTar } from '../codec/tarContainer.fuzz';
export { fuzzTarget as backupArchive } from '../backup/BackupArchive.fuzz';
