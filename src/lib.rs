//! Placeholder until the adapter lands.
use proc_macro::TokenStream;

#[proc_macro]
pub fn trove(_input: TokenStream) -> TokenStream {
    panic!("not built yet")
}
