// The project sets of the library, as the device information page's "Load a Set" lists them.
// Offered by the project library; without it there is no set to load and no menu for one.
import { defineHandoff } from './handoff';

export interface ProjectSetSummary {
  id: string;
  name: string;
  /** Projects the set holds; 0 shows the set as empty. */
  projectCount: number;
}

export type ListProjectSets = () => Promise<ProjectSetSummary[]>;

export const projectSetList = defineHandoff<ListProjectSets>('project set list');
