// What the page shows about slot work: messages for the user and the upload in progress.
export interface Notice {
  color: 'green' | 'red' | 'yellow' | 'orange' | 'blue' | 'gray';
  title: string;
  message: string;
  /** Milliseconds before it closes; false keeps it until it is dismissed by its id. */
  autoClose?: number | false;
  /** A notice with an id can be dismissed (`SlotWorkDeps.dismiss`). */
  id?: string;
  /** Shows a spinner: work is under way. */
  loading?: boolean;
  /** False hides the close button (the notice ends with its work). */
  closable?: boolean;
}

export interface UploadStatus {
  current: number;
  total: number;
  slot: number;
  percent: number;
  /** The user may stop it; the item in progress completes. */
  cancellable?: boolean;
}
