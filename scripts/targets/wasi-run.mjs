// Runs a wasm32-wasip1 program under node's WASI, as cargo's runner:
// `node wasi-run.mjs PROGRAM.wasm ARGS...`. The guest sees its arguments,
// TMPDIR=/tmp and, as /tmp, the host directory named by TROVE_WASI_TMP, and
// each directory of the colon-separated TROVE_WASI_DIRS at its own path; the
// program's exit status becomes node's.
import { readFile } from "node:fs/promises";
import { WASI } from "node:wasi";

const [program, ...args] = process.argv.slice(2);
const preopens = {};
if (process.env.TROVE_WASI_TMP) preopens["/tmp"] = process.env.TROVE_WASI_TMP;
for (const dir of (process.env.TROVE_WASI_DIRS || "").split(":")) {
  if (dir) preopens[dir] = dir;
}
const wasi = new WASI({
  version: "preview1",
  args: [program, ...args],
  env: { TMPDIR: "/tmp", RUST_BACKTRACE: "0" },
  preopens,
  returnOnExit: true,
});
const module = await WebAssembly.compile(await readFile(program));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
