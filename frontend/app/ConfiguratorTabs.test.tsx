// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MantineProvider } from '@mantine/core';
import '../locales/i18n';
import { MouseContextProvider } from '../state';
import { testStore } from '../state/testDeps';
import { ConfiguratorTabs } from './ConfiguratorTabs';
import { preloadDevicePage } from './devicePage.lazy';

// The panels are files of their own: load them first, so none renders after the test has ended.
beforeAll(() => preloadDevicePage(), 60_000);
afterEach(cleanup);


describe('ConfiguratorTabs', () => {
  it('opens on the key settings while the shared tab is still "home", and records clicked tabs', () => {
    const store = testStore();
    render(
      <MantineProvider>
        <MouseContextProvider store={store}>
          <ConfiguratorTabs />
        </MouseContextProvider>
      </MantineProvider>,
    );
    const tabs = screen.getAllByRole('tab');
    expect(tabs).toHaveLength(4);
    expect(tabs[0]).toHaveAttribute('aria-selected', 'true');
    expect(store.getState().currentTab).toBe('home');
    expect(document.querySelectorAll('[data-tab]')).toHaveLength(4);

    fireEvent.click(tabs[1]);
    expect(store.getState().currentTab).toBe('mousedpi');
    expect(tabs[1]).toHaveAttribute('aria-selected', 'true');
    // Hidden panels stay in the document.
    expect(document.querySelectorAll('[data-tab]')).toHaveLength(4);
  });
});
