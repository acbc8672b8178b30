// The device page: the header across the top, the profile sidebar on the left and the tab view
// in the remaining area. It fills the window and never scrolls itself.
import { DevicePageHeader } from '../settings/DevicePageHeader';
import { ProfileSidebar } from '../settings/ProfileSidebar';
import { fillWindowStyle } from '../platform';
import { ConfiguratorTabs } from './ConfiguratorTabs';
import { ScreenBoundary } from './ScreenBoundary';

export function DevicePage() {
  return (
    <div className="device-page flex w-full flex-col overflow-hidden" style={{ ...fillWindowStyle, width: '100%' }} data-testid="device-page">
      <header className="device-page-header h-[60px] w-full shrink-0 shadow-sm">
        <ScreenBoundary name="device header">
          <DevicePageHeader />
        </ScreenBoundary>
      </header>
      <div className="flex min-h-0 flex-1">
        <aside className="device-page-aside h-full w-[250px] shrink-0">
          <ScreenBoundary name="profile sidebar">
            <ProfileSidebar />
          </ScreenBoundary>
        </aside>
        <main className="min-h-0 min-w-0 flex-1 p-3">
          <ConfiguratorTabs />
        </main>
      </div>
    </div>
  );
}
