// Panel of the system settings tab; the firmware and factory-restore screen takes this place.
export function SystemSettingsPage() {
  return <div data-panel="system-settings" style={{ height: '100%', minHeight: 0 }} />;
}
