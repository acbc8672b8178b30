import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  test: {
    include: ['frontend/**/*.test.{ts,tsx}', 'testing/**/*.test.ts', 'scripts/**/*.test.ts', 'config/page/**/*.test.ts'],
    environment: 'node',
    // Component tests opt in with a `// @vitest-environment jsdom` line at the top of the file.
    setupFiles: ['./testing/vitest-setup.ts'],
    restoreMocks: true,
  },
});
