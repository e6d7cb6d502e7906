'use strict';

// Every text from the sharing device (alias, file names) is set with textContent, never as HTML.
(async () => {
  const status = document.getElementById('status');
  let texts = {};
  try {
    texts = await (await fetch('/i18n.json')).json();
  } catch (e) {
    texts = {};
  }
  const text = (key, fallback) => texts[key] || fallback;
  const show = (message, isError) => {
    status.textContent = message;
    status.className = isError ? 'status error' : 'status';
  };

  const readableSize = (bytes) => {
    const units = ['B', 'KB', 'MB', 'GB', 'TB'];
    let value = bytes;
    let unit = 0;
    while (value >= 1024 && unit < units.length - 1) {
      value /= 1024;
      unit++;
    }
    return (unit === 0 ? value : value.toFixed(1)) + ' ' + units[unit];
  };

  const prepare = async (pin) => {
    const query = new URLSearchParams();
    const known = sessionStorage.getItem('sessionId');
    if (known) query.set('sessionId', known);
    if (pin !== undefined) query.set('pin', pin);
    return fetch('/api/skiffra/v2/prepare-download?' + query.toString(), { method: 'POST' });
  };

  show(text('waiting', 'Waiting for response\u2026'), false);
  let response = await prepare();
  while (response.status === 401) {
    const pin = window.prompt(text('enterPin', 'Enter PIN'));
    if (pin === null) {
      show(text('invalidPin', 'Invalid PIN'), true);
      return;
    }
    show(text('waiting', 'Waiting for response\u2026'), false);
    response = await prepare(pin);
  }
  if (response.status === 429) {
    show(text('tooManyAttempts', 'Too many attempts'), true);
    return;
  }
  if (!response.ok) {
    show(text('rejected', 'Rejected'), true);
    return;
  }

  const offer = await response.json();
  sessionStorage.setItem('sessionId', offer.sessionId);
  document.getElementById('alias').textContent = offer.info.alias;
  document.getElementById('files-title').textContent = text('files', 'Files');
  document.getElementById('name-title').textContent = text('fileName', 'File name');
  document.getElementById('size-title').textContent = text('size', 'Size');
  const rows = document.getElementById('file-rows');
  for (const [fileId, file] of Object.entries(offer.files)) {
    const row = document.createElement('tr');
    const nameCell = document.createElement('td');
    const link = document.createElement('a');
    const query = new URLSearchParams({ sessionId: offer.sessionId, fileId: fileId });
    link.href = '/api/skiffra/v2/download?' + query.toString();
    link.textContent = file.fileName;
    nameCell.appendChild(link);
    const sizeCell = document.createElement('td');
    sizeCell.textContent = readableSize(file.size);
    row.append(nameCell, sizeCell);
    rows.appendChild(row);
  }
  show('', false);
  document.getElementById('files').hidden = false;
})();
