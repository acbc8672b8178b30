// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SEARCH_DELAY_MS, useTrailingValue } from './KeyAssignmentPanel';

afterEach(() => vi.useRealTimers());

describe('the search keyword', () => {
  it('follows the typed text 200 ms after the last change; a change within the wait restarts it', () => {
    vi.useFakeTimers();
    const { result, rerender } = renderHook(({ text }) => useTrailingValue(text, SEARCH_DELAY_MS), { initialProps: { text: '' } });
    rerender({ text: 'c' });
    act(() => void vi.advanceTimersByTime(150));
    rerender({ text: 'ct' });
    act(() => void vi.advanceTimersByTime(150));
    expect(result.current).toBe('');
    act(() => void vi.advanceTimersByTime(50));
    expect(result.current).toBe('ct');
  });

  it('drops a pending update when the panel unmounts', () => {
    vi.useFakeTimers();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { result, rerender, unmount } = renderHook(({ text }) => useTrailingValue(text, SEARCH_DELAY_MS), { initialProps: { text: '' } });
    rerender({ text: 'mute' });
    unmount();
    act(() => void vi.advanceTimersByTime(SEARCH_DELAY_MS * 2));
    expect(result.current).toBe('');
    expect(vi.getTimerCount()).toBe(0);
    expect(errors).not.toHaveBeenCalled();
  });
});
