// What the device information view reads from the backup subsystem and the project
// library. Those subsystems plug their functions in here; until they do, the view shows
// what it shows when their reads fail: no backup yet and no project sets.

export interface BackupSummary {
  createdAt: number;
}

export interface ProjectSetSummary {
  id: string;
  name: string;
  /** Projects the set holds; 0 shows the set as empty. */
  projectCount: number;
}

export type BackupOperation = 'idle' | 'backup' | string;

export interface DeviceInfoNeighbours {
  getLatestDeviceBackup(serial: string): Promise<BackupSummary | null>;
  useBackupOperation(): BackupOperation;
  listProjectSets(): Promise<ProjectSetSummary[]>;
}

const neighbours: DeviceInfoNeighbours = {
  getLatestDeviceBackup: async () => null,
  useBackupOperation: () => 'idle',
  listProjectSets: async () => [],
};

export function registerDeviceInfoNeighbours(given: Partial<DeviceInfoNeighbours>): void {
  Object.assign(neighbours, given);
}

export function deviceInfoNeighbours(): DeviceInfoNeighbours {
  return neighbours;
}
