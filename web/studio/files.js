// The studio's files: a song opened from the file picker, an example, or a
// file dropped on the page (a container is shown as its text, a Standard
// MIDI File is imported as `mornbrake-tool song import` makes it, anything
// else that is no text is refused); the text, the container, a MIDI file
// and a WAV to download (as `mornbrake-tool` writes them); and share links.
//
// A share link is #s= and base64url of "MBTX", the text's length in bytes,
// its CRC-32 and the length of what follows (32-bit little-endian each),
// then the text compressed (deflate-raw): the author's text exactly, and a
// link cut short or changed is told from a whole one. A link of the older
// kind, #s= and the song's container in base64url, still opens.
//
//   fileDropping                   an editor extension: a file dropped on the
//                                  editor opens as the song (the page's own
//                                  handler opens it) instead of being
//                                  inserted where it fell
//   builtinText(engine)            the built-in song as text
//   songFromFragment(engine, say)  the song the address's link carries, as
//                                  text (a promise); null, with the reason
//                                  said, when it carries none that can be read
//   shareLinkOf(text)              the share link of a text (a promise)
//   wireFiles({ engine, editor, constants, say, tell, store, openSong })
//                                  wires the Files and Share controls, the
//                                  page's dropping and links pasted into the
//                                  address; openSong(text) opens a song
//                                  (store: storage.js's, told of downloads)
import { EditorView } from 'codemirror';

const mostFile = 64 * 1024 * 1024;  // bytes of a file to open
const mostFragment = 2 * 1024 * 1024;  // characters of #s=: far beyond any container's base64
const mostLinkText = 4 * 1024 * 1024;  // bytes of a link's text: the engine's most
const textMagic = 'MBTX';
const textHeader = 16;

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

// CRC-32 (the polynomial of zlib and PNG).
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

async function throughStream(bytes, stream, most = Infinity) {
  const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
  const parts = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.length;
    if (total > most) {
      reader.cancel();
      return null;
    }
    parts.push(value);
  }
  const all = new Uint8Array(total);
  let at = 0;
  for (const part of parts) {
    all.set(part, at);
    at += part.length;
  }
  return all;
}

export async function shareLinkOf(text) {
  const plain = new TextEncoder().encode(text);
  const packed = await throughStream(plain, new CompressionStream('deflate-raw'));
  const bytes = new Uint8Array(textHeader + packed.length);
  bytes.set(new TextEncoder().encode(textMagic));
  const header = new DataView(bytes.buffer);
  header.setUint32(4, plain.length, true);
  header.setUint32(8, crc32(plain), true);
  header.setUint32(12, packed.length, true);
  bytes.set(packed, textHeader);
  return `${location.origin}${location.pathname}#s=${toBase64url(bytes)}`;
}

// The text a link of the text kind carries: {text} or {reason}.
async function linkText(encoded) {
  // A character past a whole number of bytes is what a cut leaves.
  const bytes = fromBase64url(encoded.length % 4 === 1 ? encoded.slice(0, -1) : encoded);
  if (!bytes) return { reason: 'it is not base64url' };
  if (bytes.length < textHeader) return { reason: 'it is cut short: its header is not whole' };
  const header = new DataView(bytes.buffer, bytes.byteOffset, textHeader);
  const size = header.getUint32(4, true);
  const sum = header.getUint32(8, true);
  const packed = header.getUint32(12, true);
  if (bytes.length - textHeader < packed) {
    return { reason: `it is cut short: it holds ${bytes.length - textHeader} of its song's ${packed} bytes` };
  }
  if (bytes.length - textHeader > packed) return { reason: 'it is longer than its song: something was added to it' };
  if (size > mostLinkText) return { reason: `its text of ${size} bytes is too long for a song` };
  let plain = null;
  try {
    plain = await throughStream(bytes.subarray(textHeader), new DecompressionStream('deflate-raw'), size);
  } catch {
    plain = null;
  }
  if (!plain || plain.length !== size || crc32(plain) !== sum) {
    return { reason: 'it was changed: its text does not match its length and checksum' };
  }
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(plain) };
  } catch {
    return { reason: 'its text is not UTF-8' };
  }
}

const isTextLink = (encoded) => encoded.startsWith(toBase64url(new TextEncoder().encode(textMagic)).slice(0, 5));

export async function songFromFragment(engine, say) {
  const fragment = location.hash;
  if (!fragment.startsWith('#s=')) return null;
  const encoded = fragment.slice(3);
  let reason = null;
  let bytes = null;
  if (encoded.length > mostFragment) reason = `it is ${encoded.length} characters long, too long for a song`;
  else if (isTextLink(encoded)) {
    const carried = await linkText(encoded);
    if (carried.text !== undefined) return carried.text;
    reason = carried.reason;
  } else if (!(bytes = fromBase64url(encoded))) reason = 'it is not base64url';
  if (!reason) {
    const read = engine.read(bytes, true);
    if (read.ok) return engine.songText();
    reason = read.error;
  }
  say(`the link's song cannot be opened (${reason}); the built-in song opens instead`);
  return null;
}

// A song text: UTF-8 without control characters other than tab and line ends.
function asText(bytes) {
  let text;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
  return /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/.test(text) ? null : text;
}

export function wireFiles({ engine, editor, constants, say, tell, store, openSong }) {
  // Bytes opened from a file: a container is shown as its text, a MIDI file
  // imported; anything else must be a text.
  function openBytes(bytes, name) {
    const starts = (magic) => bytes.length >= 4 && String.fromCharCode(...bytes.subarray(0, 4)) === magic;
    if (/\.midi?$/i.test(name) || starts('MThd')) {
      const imported = engine.midiImport(bytes);
      if (!imported.ok) {
        say(`${name} cannot be opened: ${imported.error.replace(/^song\.mid: /, '')}`);
        return;
      }
      openSong(imported.text);
      say('');
      return;
    }
    if (!/\.mbsg$/i.test(name) && !starts('MBSG') && !starts('MBST')) {
      const text = asText(bytes);
      if (text === null) {
        say(`${name} cannot be opened: it is not a song (a song text, a .mbsg container or a .mid file)`);
        return;
      }
      openSong(text);
      say('');
      return;
    }
    const read = engine.read(bytes, true);
    if (!read.ok) {
      say(`${name} cannot be opened: ${read.error}`);
      return;
    }
    openSong(engine.songText());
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

  // The link carries the text as it stands; it is not put in the address,
  // so that a reload opens the work as kept, not the shared version.
  async function share() {
    const text = editor.text();
    if (!currentContainer()) return;
    const link = await shareLinkOf(text);
    $('share-link').value = link;
    store.kept(text);
    try {
      await navigator.clipboard.writeText(link);
      say('');
      $('share-link').setAttribute('data-copied', 'true');
      tell('Copied: the link to this song is on the clipboard');
      $('share-copied').textContent = 'Copied';
    } catch {
      $('share-link').select();  // the browser would not copy: the link is there to copy by hand
      tell('the browser would not copy the link: it is selected, to copy by hand');
    }
  }

  // A link pasted into the address of the open tab opens its song; unsaved
  // work is asked about first (it stays in Recent either way).
  async function openFragment() {
    if (!location.hash.startsWith('#s=')) return;
    const asked = store.unsaved(editor.text()) &&
      !window.confirm('Open the linked song? The work in the editor was not downloaded or shared; it stays in Recent.');
    const text = asked ? null : await songFromFragment(engine, say);
    // The address keeps no link, so that pasting it again asks again.
    history.replaceState(null, '', location.pathname + location.search);
    if (text !== null) {
      openSong(text);
      say('');
    }
  }
  window.addEventListener('hashchange', openFragment);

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
      openSong(builtinText(engine));
    } else if (choice) {
      const response = await fetch(choice);
      if (response.ok) openSong(await response.text());
      else say(`${choice}: ${response.status} ${response.statusText}`);
    }
  });
  $('download-text').addEventListener('click', () => {
    download(editor.text(), 'song.txt', 'text/plain');
    store.kept(editor.text());
  });
  $('download-mbsg').addEventListener('click', () => {
    const container = currentContainer();
    if (!container) return;
    download(container, 'song.mbsg', 'application/octet-stream');
    store.kept(editor.text());
  });
  $('download-mid').addEventListener('click', () => {
    if (!currentContainer()) return;
    download(engine.midiExport(), 'song.mid', 'audio/midi');
    store.kept(editor.text());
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
