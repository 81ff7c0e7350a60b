// Every command the native host answers, as written down in docs/host-contract.md.
// The typed wrappers of this folder call exactly these names.

export const SHELL_COMMANDS = [
  'process_file',
  'read_file_bytes',
  'tray_update_lang',
  'read_native_panics',
  'clear_native_panics',
  'open_microphone_settings',
  'get_audio_files_from_paths',
  'report_startup_phase',
  'report_startup_hazards_settled',
  'take_recovery_report',
  'stems_cancel_model_download',
  'stems_separate',
  'stems_prepare_source',
  'stems_download_model',
  'stems_delete_model',
  'stems_import_model',
  'stems_model_status',
  'stems_cancel',
  'stems_clear_job',
] as const;

export const SERVICE_COMMANDS = {
  app: ['version', 'name', 'identifier', 'tauri_version', 'bundle_type', 'supports_multiple_windows'],
  log: ['log'],
  path: ['resolve_directory', 'join', 'resolve', 'normalize', 'basename', 'dirname', 'extname', 'is_absolute'],
  fs: [
    'read_file', 'read_text_file', 'write_file', 'write_text_file', 'exists', 'mkdir', 'remove', 'rename',
    'copy_file', 'stat', 'read_dir', 'truncate', 'create', 'open', 'read', 'write', 'ftruncate',
    'read_text_file_lines', 'read_text_file_lines_next',
  ],
  resources: ['close'],
  store: [
    'load', 'get_store', 'get', 'set', 'has', 'delete', 'clear', 'reset', 'keys', 'values', 'entries', 'length',
    'reload', 'save',
  ],
  os: ['platform', 'os_type', 'family', 'version', 'arch', 'exe_extension', 'locale', 'hostname'],
  dialog: ['open', 'save', 'message'],
  http: ['fetch', 'fetch_send', 'fetch_read_body', 'fetch_cancel', 'fetch_cancel_body'],
  opener: ['open_url', 'open_path'],
  notification: [
    'notify', 'show', 'batch', 'is_permission_granted', 'request_permission', 'permission_state',
    'check_permissions', 'get_active', 'get_pending', 'list_channels', 'cancel', 'remove_active',
    'register_listener', 'create_channel', 'delete_channel', 'register_action_types',
  ],
  window: [
    'close', 'maximize', 'unmaximize', 'minimize', 'unminimize', 'show', 'set_focus', 'toggle_maximize',
    'internal_toggle_maximize', 'start_dragging', 'set_decorations', 'set_fullscreen', 'set_size',
    'is_maximized', 'is_minimized', 'is_fullscreen', 'is_focused', 'is_decorated', 'is_visible', 'is_enabled',
    'is_resizable', 'is_maximizable', 'is_minimizable', 'is_closable', 'is_always_on_top', 'title',
    'scale_factor', 'inner_size', 'outer_size', 'inner_position', 'outer_position', 'current_monitor',
    'primary_monitor', 'available_monitors', 'theme', 'get_all_windows',
  ],
  process: ['exit', 'restart'],
  'deep-link': ['get_current'],
  midi: ['open_input', 'close_input', 'open_output', 'close_output', 'output_send'],
} as const;

export type ServiceName = keyof typeof SERVICE_COMMANDS;
export type ServiceCommand<S extends ServiceName> = (typeof SERVICE_COMMANDS)[S][number];

export function serviceCommand<S extends ServiceName>(service: S, command: ServiceCommand<S>): string {
  return `plugin:${service}|${command}`;
}

export const HOST_EVENTS = [
  'newInstance',
  'deep-link://new-url',
  'systemTray',
  'system-tray',
  'midi://ports',
  'midi://message',
] as const;
export type HostEventName = (typeof HOST_EVENTS)[number];
