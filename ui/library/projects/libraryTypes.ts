// Records of the project library and the sort the library views apply to them.
import type { LibrarySample } from '../../project-codec';
import type { LibraryProject } from './libraryRecords';

export type { LibrarySample };

export type { LibraryProject } from './libraryRecords';

/** A record without its archive and sample bytes, as the list views hold it. */
export type LibraryProjectMetadata = Omit<LibraryProject, 'tarData' | 'samples'>;

/** A record with its archive and its samples named but without their audio. */
export type LibraryProjectArchive = LibraryProjectMetadata & {
  tarData: Uint8Array;
  samples: Array<Pick<LibrarySample, 'soundId' | 'name'>>;
};

/** What a caller hands to `addProject`: id and times are filled when missing. */
export type NewLibraryProject = Omit<LibraryProject, 'id' | 'createdAt' | 'modifiedAt'> &
  Partial<Pick<LibraryProject, 'id' | 'createdAt' | 'modifiedAt'>>;

export type ProjectSortField = 'name' | 'bpm' | 'createdAt' | 'modifiedAt';

export interface ProjectSort {
  field: ProjectSortField;
  direction: 'asc' | 'desc';
}

export const LIBRARY_SORT_KEY = 'tw_library_sort';
export const DEFAULT_PROJECT_SORT: ProjectSort = { field: 'modifiedAt', direction: 'desc' };

/** A shallow copy of `record` without the named keys. */
export function omitKeys<T extends object, K extends keyof T>(
  record: T,
  keys: readonly K[],
): Omit<T, K> {
  const copy = { ...record };
  for (const key of keys) delete copy[key];
  return copy;
}

export function withoutBytes<T extends Partial<LibraryProject>>(
  record: T,
): Omit<T, 'tarData' | 'samples'> {
  return omitKeys(record, ['tarData', 'samples']);
}
