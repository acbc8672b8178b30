// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import { Suspense, useState } from 'react';
import { lazyPart } from './lazyPart';

/** A part whose file arrives when the test says so. */
function deferredPart() {
  let arrive!: () => void;
  let fail!: (error: Error) => void;
  const load = vi.fn(
    () =>
      new Promise<(props: { label: string }) => React.ReactNode>((resolve, reject) => {
        arrive = () =>
          resolve(function Counter({ label }: { label: string }) {
            const [n, setN] = useState(0);
            return (
              <button type="button" onClick={() => setN(n + 1)}>
                {label} {n}
              </button>
            );
          });
        fail = reject;
      }),
  );
  const Part = lazyPart(load);
  return { Part, load, arrive: () => arrive(), fail: (e: Error) => fail(e) };
}

describe('lazyPart', () => {
  afterEach(cleanup);

  it('shows the fallback until the file arrives, then keeps the same instance across renders', async () => {
    const { Part, load, arrive } = deferredPart();
    const { rerender } = render(
      <Suspense fallback={<p>waiting</p>}>
        <Part label="a" />
      </Suspense>,
    );
    expect(screen.getByText('waiting')).toBeInTheDocument();
    await act(async () => arrive());
    act(() => screen.getByRole('button').click());
    expect(screen.getByRole('button')).toHaveTextContent('a 1');
    // A render after the file has arrived must not swap the component and lose its state.
    rerender(
      <Suspense fallback={<p>waiting</p>}>
        <Part label="b" />
      </Suspense>,
    );
    expect(screen.getByRole('button')).toHaveTextContent('b 1');
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('renders at once, without the fallback, once preloaded; the file is fetched once', async () => {
    const { Part, load, arrive } = deferredPart();
    const first = Part.preload();
    const second = Part.preload();
    arrive();
    await Promise.all([first, second]);
    render(
      <Suspense fallback={<p>waiting</p>}>
        <Part label="c" />
      </Suspense>,
    );
    expect(screen.queryByText('waiting')).toBeNull();
    expect(screen.getByRole('button')).toHaveTextContent('c 0');
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('fetches again after a failed fetch', async () => {
    const { Part, load, fail } = deferredPart();
    const failed = Part.preload();
    fail(new Error('offline'));
    await expect(failed).rejects.toThrow('offline');
    const again = Part.preload();
    expect(load).toHaveBeenCalledTimes(2);
    void again.catch(() => {});
  });
});
