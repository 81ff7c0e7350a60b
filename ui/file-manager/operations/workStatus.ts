// What the page shows about slot work: messages for the user and the upload in progress.
export interface Notice {
  color: 'green' | 'red' | 'yellow' | 'orange' | 'blue' | 'gray';
  title: string;
  message: string;
  autoClose?: number;
}

export interface UploadStatus {
  current: number;
  total: number;
  slot: number;
  percent: number;
  /** The user may stop it; the item in progress completes. */
  cancellable?: boolean;
}
