import { GuideContent, HelpLinks } from '../help/HelpPanel';
import {
  ActionIcon,
  AppShell,
  Badge,
  Box,
  Burger,
  Button,
  Divider,
  Group,
  Image,
  NavLink,
  ScrollArea,
  Stack,
  Text,
  Tooltip,
  UnstyledButton,
  useComputedColorScheme,
  useMantineColorScheme,
} from '@mantine/core';
import { useEffect, type ReactNode } from 'react';
import { Link, useLocation, useNavigate } from 'react-router';
import icon from '../assets/icon.svg';
import { PRODUCT_NAME } from '../../core/settings/constants';
import { isBetaFeature } from '../../core/settings/featureFlags';
import { NoticeTray } from '../../core/theme/NoticeTray';
import { useTheme } from '../../core/theme/ThemeContext';
import { HelpHover, useContextualHelp } from '../../core/widgets/ContextualHelp';
import { NavIcon } from './icons';
import { shellIntegrations } from '../../core/registry';
import { keepsScroll } from '../../core/handoffs/toolRoute';
import { useScrollMemory } from './scrollMemory';
import { buildNavSections, TOOL_DESCRIPTIONS, type RouteVisibility } from './toolRoutes';
import { StatusRegion } from './StatusRegion';
import { useBackupReminder } from './useBackupReminder';
import { startHeaderDrag } from './headerDrag';

export interface AppLayoutProps {
  navExpanded: boolean;
  onToggleNav: () => void;
  mobileNavOpen: boolean;
  onToggleMobileNav: (open?: boolean) => void;
  guideOpen: boolean;
  onToggleGuide: () => void;
  /** Opens the keyboard-shortcut reference (also on ? and F1). */
  onShowShortcuts: () => void;
  betaTester: boolean;
  sidebarWidth: number;
  visibility: RouteVisibility;
  scroller: HTMLElement | null;
  setScroller: (el: HTMLElement | null) => void;
  children: ReactNode;
}

export function useColorSchemeToggle() {
  const { activeTheme } = useTheme();
  const { setColorScheme } = useMantineColorScheme();
  const computed = useComputedColorScheme('dark');
  const fixed = activeTheme.metadata.colorScheme !== 'auto';
  return {
    fixed,
    computed,
    label: fixed
      ? `${activeTheme.metadata.name} is ${activeTheme.metadata.colorScheme}-only`
      : computed === 'dark'
        ? 'Switch to light mode'
        : 'Switch to dark mode',
    toggle: () => {
      if (!fixed) setColorScheme(computed === 'dark' ? 'light' : 'dark');
    },
  };
}

function NavEntry(props: {
  path: string;
  name: string;
  icon: string;
  expanded: boolean;
  disabled: boolean;
  beta: boolean;
  active: boolean;
  onFollow: () => void;
}) {
  const { showHelp, clearHelp } = useContextualHelp();
  const help = TOOL_DESCRIPTIONS[props.path];
  const hover = () => {
    if (props.disabled) showHelp('Coming Soon', 'This feature is coming soon in a future release.');
    else if (help) showHelp(help.title, help.description);
  };
  const link = (
    <NavLink
      component={Link}
      to={props.path}
      active={props.active}
      disabled={props.disabled}
      // Expanded, the entry is named by what it shows (with its beta badge); folded to an
      // icon, by the tool's name.
      aria-label={props.expanded ? undefined : props.name}
      data-testid={`nav-${props.path.slice(1)}`}
      label={props.expanded ? props.name : undefined}
      leftSection={<NavIcon name={props.icon} />}
      rightSection={props.expanded && props.beta ? <Badge size="xs">Beta</Badge> : undefined}
      onClick={(e) => {
        if (props.disabled) e.preventDefault();
        else props.onFollow();
      }}
      onMouseEnter={hover}
      onMouseLeave={clearHelp}
    />
  );
  if (props.disabled) return <Tooltip label="Coming Soon">{link}</Tooltip>;
  return props.expanded ? (
    link
  ) : (
    <Tooltip label={props.name} position="right">
      {link}
    </Tooltip>
  );
}

function GuideSidebar({ onShowShortcuts }: { onShowShortcuts: () => void }) {
  return (
    <Stack gap="sm" p="md" data-tour="welcome.guide">
      <GuideContent
        controls={
          <HelpHover
            title="Keyboard Shortcuts"
            text="Every keyboard shortcut of Tamblewick, grouped by tool. The ? and F1 keys open it too."
          >
            <Button variant="default" size="xs" onClick={onShowShortcuts}>
              Keyboard shortcuts
            </Button>
          </HelpHover>
        }
      />
      <HelpLinks />
    </Stack>
  );
}

export function AppLayout({ setScroller, children, ...p }: AppLayoutProps) {
  const location = useLocation();
  const navigate = useNavigate();
  const scheme = useColorSchemeToggle();
  useBackupReminder();
  useScrollMemory(p.scroller, location.pathname + location.search, keepsScroll(location.state));

  useEffect(() => {
    shellIntegrations.setStemsNavigator?.((path) => void navigate(path));
    return () => shellIntegrations.setStemsNavigator?.(null);
  }, [navigate]);

  const sections = buildNavSections(p.visibility);
  const HeaderWidgets = shellIntegrations.headerWidgets;
  const DeviceJobBar = shellIntegrations.deviceJobBar;

  return (
    <AppShell
      header={{ height: 60 }}
      navbar={{
        width: p.navExpanded ? p.sidebarWidth : 60,
        breakpoint: 'sm',
        collapsed: { mobile: !p.mobileNavOpen },
      }}
      aside={{ width: 300, breakpoint: 'md', collapsed: { desktop: !p.guideOpen, mobile: true } }}
    >
      <AppShell.Header
        style={{ WebkitAppRegion: 'drag' } as React.CSSProperties}
        onMouseDown={(e) => void startHeaderDrag(e)}
      >
        <Group h="100%" px="md" justify="space-between" wrap="nowrap">
          {/* On a phone the device widgets and the two buttons need the whole width: the
              name gives way first, and the left side shrinks before the buttons move off. */}
          <Group gap="sm" wrap="nowrap" miw={0} style={{ overflow: 'hidden' }}>
            <Burger
              opened={p.mobileNavOpen}
              onClick={() => p.onToggleMobileNav()}
              hiddenFrom="sm"
              size="sm"
              aria-label={p.mobileNavOpen ? 'Close navigation' : 'Open navigation'}
            />
            <Image src={icon} w={32} h={32} alt="" />
            {/* The program's name is a label, not a heading: each page has its own level-one title. */}
            <Text component="span" fw={700} fz="h3" visibleFrom="xs">
              {PRODUCT_NAME}
            </Text>
            {p.betaTester && <Badge>Beta</Badge>}
          </Group>
          <Group gap="xs" wrap="nowrap" style={{ flexShrink: 0 }}>
            {HeaderWidgets.map((W, i) => (
              <W key={i} />
            ))}
            <Tooltip label={scheme.label}>
              <ActionIcon
                id="toggle-theme"
                variant="default"
                size="lg"
                aria-label={scheme.label}
                disabled={scheme.fixed}
                onClick={scheme.toggle}
              >
                {scheme.computed === 'dark' ? '☀' : '☾'}
              </ActionIcon>
            </Tooltip>
            <Tooltip label={p.guideOpen ? 'Hide guide' : 'Show guide'}>
              <ActionIcon
                id="toggle-help"
                variant="default"
                size="lg"
                aria-label={p.guideOpen ? 'Hide guide' : 'Show guide'}
                onClick={p.onToggleGuide}
              >
                ?
              </ActionIcon>
            </Tooltip>
          </Group>
        </Group>
      </AppShell.Header>

      <AppShell.Navbar data-tour="welcome.nav">
        {/* The scroll bar stays visible while the list overflows (a small first-start window
            hides the last pages), so the list shows that it scrolls. */}
        <ScrollArea style={{ flex: 1 }} type="auto" offsetScrollbars="y" data-testid="nav-scroll">
          <Stack gap={0} py="xs">
            {sections.map((s, i) => (
              <Box key={s.title}>
                {p.navExpanded ? (
                  <Text
                    size="xs"
                    c="dimmed"
                    tt="uppercase"
                    fw={700}
                    px="md"
                    pt="sm"
                    pb={4}
                    style={{ fontVariant: 'small-caps' }}
                  >
                    {s.title}
                  </Text>
                ) : (
                  i > 0 && <Divider my={6} />
                )}
                {s.routes.map((r) => (
                  <NavEntry
                    key={r.path}
                    path={r.path}
                    name={r.name}
                    icon={r.icon}
                    expanded={p.navExpanded || p.mobileNavOpen}
                    disabled={p.visibility.isDisabled(r.path)}
                    beta={p.betaTester && isBetaFeature(r.path)}
                    active={location.pathname === r.path}
                    onFollow={() => p.onToggleMobileNav(false)}
                  />
                ))}
              </Box>
            ))}
          </Stack>
        </ScrollArea>
        <UnstyledButton
          visibleFrom="sm"
          p="sm"
          onClick={p.onToggleNav}
          aria-label={p.navExpanded ? 'Collapse sidebar' : 'Expand sidebar'}
        >
          <Text size="sm" c="dimmed" ta="center">
            {p.navExpanded ? '« Collapse sidebar' : '»'}
          </Text>
        </UnstyledButton>
      </AppShell.Navbar>

      <AppShell.Aside>
        <GuideSidebar onShowShortcuts={p.onShowShortcuts} />
      </AppShell.Aside>

      <AppShell.Main>
        <Box
          ref={setScroller}
          className="tm-scroller"
          style={{ height: 'calc(100vh - 60px)' }}
          data-testid="content"
        >
          {/* a running device job stays in sight, with its Cancel, whichever page is open, and
              so do the notices, which take their room from the page instead of covering it */}
          <StatusRegion>
            {DeviceJobBar && <DeviceJobBar />}
            <NoticeTray page={location.pathname} />
          </StatusRegion>
          <Box key={location.pathname} className="tm-page-fade" p="md">
            {children}
          </Box>
          <Box h={100} />
        </Box>
      </AppShell.Main>
    </AppShell>
  );
}
