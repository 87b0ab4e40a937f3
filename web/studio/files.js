// The studio's files: a song opened from the file picker, an example, or a
// file dropped on the page (a container is shown as its text); the text, the
// container and a WAV to download (the WAV as `mornbrake-tool audio` renders
// it); and share links, #s= and the song's container in base64url.
//
//   fileDropping                   an editor extension: a file dropped on the
//                                  editor opens as the song (the page's own
//                                  handler opens it) instead of being
//                                  inserted where it fell
//   builtinText(engine)            the built-in song as text
//   songFromFragment(engine, say)  the song the address's link carries, as
//                                  text; null, with the reason said, when it
//                                  carries none that can be read
//   wireFiles({ engine, editor, constants, say })  wires the Files and Share
//                                  controls and the page's dropping
import { EditorView } from 'codemirror';

const mostFile = 64 * 1024 * 1024;  // bytes of a file to open
const mostFragment = 2 * 1024 * 1024;  // characters of #s=: far beyond any container's base64

const $ = (id) => document.getElementById(id);

// A file dropped anywhere on the page opens as the song; on the editor in
// place of CodeMirror's own dropping, which would insert it where it fell.
const carriesFiles = (event) => event.dataTransfer && event.dataTransfer.types.includes('Files');
export const fileDropping = EditorView.domEventHandlers({
  dragover: carriesFiles,
  drop: carriesFiles,  // the page's own handler (wireFiles) opens it
});

export function builtinText(engine) {
  engine.readBuiltin();
  return engine.songText();
}

function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// Seconds as typed into whole blocks of 5600 bytes, rounded up, as
// `mornbrake-tool audio --seconds` counts them; null unless from more than 0
// to the engine's most.
function secondsToBlocks(text, { sampleRate, blockFrames, mostWavBlocks }) {
  const match = /^(\d+)(?:\.(\d{0,18}))?$/.exec(text.trim());
  if (!match) return null;
  const decimals = match[2] || '';
  const whole = BigInt(match[1] + decimals);
  const scale = 10n ** BigInt(decimals.length);
  const bytes = whole * BigInt(sampleRate * 4);
  const perBlock = scale * BigInt(blockFrames * 4);
  const blocks = (bytes + perBlock - 1n) / perBlock;
  return blocks >= 1n && blocks <= BigInt(mostWavBlocks) ? Number(blocks) : null;
}

// ---- share links: #s= and the container in base64url

function toBase64url(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const plain = atob(text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - text.length % 4) % 4));
  const bytes = new Uint8Array(plain.length);
  for (let i = 0; i < plain.length; ++i) bytes[i] = plain.charCodeAt(i);
  return bytes;
}

export function songFromFragment(engine, say) {
  const fragment = location.hash;
  if (!fragment.startsWith('#s=')) return null;
  const encoded = fragment.slice(3);
  let reason = null;
  let bytes = null;
  if (encoded.length > mostFragment) reason = `it is ${encoded.length} characters long, too long for a song`;
  else if (!(bytes = fromBase64url(encoded))) reason = 'it is not base64url';
  if (!reason) {
    const read = engine.read(bytes, true);
    if (read.ok) return engine.songText();
    reason = read.error;
  }
  say(`the link's song cannot be opened (${reason}); the built-in song opens instead`);
  return null;
}

export function wireFiles({ engine, editor, constants, say }) {
  // Bytes opened from a file: a container is shown as its text.
  function openBytes(bytes, name) {
    const container = /\.mbsg$/i.test(name) || (bytes.length >= 4 && String.fromCharCode(...bytes.subarray(0, 4)) === 'MBSG');
    if (!container) {
      editor.setText(new TextDecoder().decode(bytes));
      say('');
      return;
    }
    const read = engine.read(bytes, true);
    if (!read.ok) {
      say(`${name} cannot be opened: ${read.error}`);
      return;
    }
    editor.setText(engine.songText());
    say('');
  }

  async function openFile(file) {
    if (file.size > mostFile) {
      say(`${file.name} cannot be opened: too long for a song`);
      return;
    }
    openBytes(new Uint8Array(await file.arrayBuffer()), file.name);
  }

  // The text's container, or null (and the reason shown) when it does not build.
  function currentContainer() {
    const read = engine.read(new TextEncoder().encode(editor.text()));
    if (!read.ok) say(`the text does not build: ${read.error}`);
    return read.ok ? read.container : null;
  }

  function downloadWav() {
    const blocks = secondsToBlocks($('wav-seconds').value, constants);
    if (blocks === null) {
      const most = constants.mostWavBlocks * constants.blockFrames / constants.sampleRate;
      say(`the WAV length must be a number of seconds from more than 0 to ${most}, such as 10 or 2.5`);
      return;
    }
    if (!currentContainer()) return;
    const wav = engine.wav(blocks);
    if (!wav) {
      say('the WAV cannot be made: out of memory');
      return;
    }
    download(wav, 'song.wav', 'audio/wav');
  }

  async function share() {
    const container = currentContainer();
    if (!container) return;
    const link = `${location.origin}${location.pathname}#s=${toBase64url(container)}`;
    history.replaceState(null, '', link);
    $('share-link').value = link;
    try {
      await navigator.clipboard.writeText(link);
      say('');
      $('share-link').setAttribute('data-copied', 'true');
    } catch {
      $('share-link').select();  // the browser would not copy: the link is there to copy by hand
    }
  }

  $('open').addEventListener('click', () => $('open-file').click());
  $('open-file').addEventListener('change', (event) => {
    const [file] = event.target.files;
    if (file) openFile(file);
    event.target.value = '';
  });
  $('example').addEventListener('change', async (event) => {
    const choice = event.target.value;
    event.target.value = '';
    if (choice === 'builtin') {
      editor.setText(builtinText(engine));
    } else if (choice) {
      const response = await fetch(choice);
      if (response.ok) editor.setText(await response.text());
      else say(`${choice}: ${response.status} ${response.statusText}`);
    }
  });
  $('download-text').addEventListener('click', () => download(editor.text(), 'song.txt', 'text/plain'));
  $('download-mbsg').addEventListener('click', () => {
    const container = currentContainer();
    if (container) download(container, 'song.mbsg', 'application/octet-stream');
  });
  $('download-wav').addEventListener('click', downloadWav);
  $('share').addEventListener('click', share);

  const parent = $('editor');
  document.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    parent.classList.add('dropping');
  });
  document.addEventListener('dragleave', () => parent.classList.remove('dropping'));
  document.addEventListener('drop', (event) => {
    parent.classList.remove('dropping');
    if (!carriesFiles(event)) return;
    event.preventDefault();
    const [file] = event.dataTransfer.files;
    if (file) openFile(file);
  });
}
