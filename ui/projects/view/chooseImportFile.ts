// Picking an archive to import. The desktop program asks through its own open dialog, so the
// picked path joins the file scope and the host reads it; phones and tablets see every file
// because their pickers do not know these extensions. A browser uses the page's file chooser.
import { basename, hostFs, openDialog, type DialogFilter } from '../../host';

export const IMPORT_EXTENSIONS = ['tar', 'pak', 'ppak'];
const IMPORT_FILTERS: DialogFilter[] = [{ name: 'Project Archive', extensions: IMPORT_EXTENSIONS }];

/** The chosen archive as a file, or null when the user cancelled. */
export async function chooseImportFileFromHost(mobile: boolean): Promise<File | null> {
  const path = await openDialog({
    title: 'Import Project',
    ...(mobile ? {} : { filters: IMPORT_FILTERS }),
  });
  if (!path) return null;
  const bytes = await hostFs.readFile(path);
  return new File([bytes as BlobPart], await basename(path));
}
