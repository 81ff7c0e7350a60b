// The shell's navigation table against the one declaration of the routes: every declared page
// once, each in a section, and its hover help found by its declared path.
import { describe, expect, it } from 'vitest';
import { TOOL_ROUTES, type ToolRouteDeclaration } from '../../core/handoffs/toolRouteTable';
import { NAV_SECTIONS, TOOL_DESCRIPTIONS, TOOL_ROUTE_INFO, buildNavSections } from './toolRoutes';

const declared = Object.values(TOOL_ROUTES as Record<string, ToolRouteDeclaration>);

describe("the shell's route table", () => {
  it('shows every declared page once, with the paths of the declaration', () => {
    const paths = TOOL_ROUTE_INFO.map((r) => r.path);
    expect(new Set(paths).size).toBe(paths.length);
    expect([...paths].sort()).toEqual(declared.map((r) => r.path).sort());
  });

  it('puts every declared page in a section, so none falls into "Other"', () => {
    const all = buildNavSections({ isHidden: () => false, isDisabled: () => false });
    expect(all.map((s) => s.title)).not.toContain('Other');
    expect(all.flatMap((s) => s.routes).length).toBe(declared.length);
    expect(NAV_SECTIONS.flatMap((s) => s.routes).length).toBe(declared.length);
  });

  it('gives hover help to every page but the sharing network, by its declared path', () => {
    expect(Object.keys(TOOL_DESCRIPTIONS).sort()).toEqual(
      declared
        .map((r) => r.path)
        .filter((p) => p !== TOOL_ROUTES.velloranNetwork.path)
        .sort(),
    );
    expect(TOOL_DESCRIPTIONS[TOOL_ROUTES.sampleEditor.path].title).toBe('Sample Editor');
  });
});
