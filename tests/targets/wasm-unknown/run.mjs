// Runs the checks module: `node run.mjs MODULE.wasm`. Prints each failed
// check's line, then the counts; exits non-zero when a check failed or the
// module trapped.
import { readFile } from "node:fs/promises";

const failures = [];
const module = await WebAssembly.compile(await readFile(process.argv[2]));
const instance = await WebAssembly.instantiate(module, {
  host: { failed: (line) => failures.push(line) },
});
const failed = instance.exports.run();
for (const line of failures) console.log(`check failed: tests/targets/wasm-unknown/checks.rs:${line}`);
const passed = instance.exports.passed();
console.log(`${passed} passed, ${failed} failed`);
process.exitCode = failed === 0 && passed > 0 ? 0 : 1;
