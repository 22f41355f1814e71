//! The one way the benchmarks time a call.

use std::hint::black_box;
use std::time::Instant;

/// Nanoseconds per call of `work`, the best of 7 rounds of 200,000 calls: other load
/// on the machine only ever slows a round down.
pub fn nanos_per_call(mut work: impl FnMut() -> usize) -> f64 {
    const CALLS: usize = 200_000;
    (0..7)
        .map(|_| {
            let start = Instant::now();
            let mut sum = 0;
            for _ in 0..CALLS {
                sum += work();
            }
            black_box(sum);
            start.elapsed().as_nanos() as f64 / CALLS as f64
        })
        .fold(f64::INFINITY, f64::min)
}
