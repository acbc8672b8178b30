// Entry of the front end: renders the page root into #root.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

function PageRoot() {
  return <main style={{ width: '100%', height: '100%' }}>VORNAX08</main>;
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <PageRoot />
  </StrictMode>,
);
