// Rust whose object files carry a wide range of symbol names: generics, closures, trait objects, arrays,
// tuples, pointers, const generics of integer, bool and char type, impl blocks and non-ASCII identifiers.
#![allow(dead_code)]
#![crate_type = "lib"]

use std::collections::HashMap;
use std::fmt::Debug;

pub trait Shape {
    fn area(&self) -> f64;
    fn describe(&self) -> String {
        format!("area {}", self.area())
    }
}

pub struct Square<T> {
    side: T,
}

impl<T: Into<f64> + Copy> Shape for Square<T> {
    fn area(&self) -> f64 {
        let s: f64 = self.side.into();
        s * s
    }
}

impl<T: Copy> Square<T> {
    #[inline(never)]
    pub fn new(side: T) -> Self {
        Square { side }
    }
}

pub struct Matrix<const R: usize, const C: usize> {
    cells: [[i32; C]; R],
}

impl<const R: usize, const C: usize> Matrix<R, C> {
    #[inline(never)]
    pub fn trace(&self) -> i32 {
        (0..R.min(C)).map(|i| self.cells[i][i]).sum()
    }
}

pub struct Tagged<const B: bool, const CH: char, const N: i64>;

impl<const B: bool, const CH: char, const N: i64> Tagged<B, CH, N> {
    #[inline(never)]
    pub fn value(&self) -> i64 {
        if B { N + CH as i64 } else { N }
    }
}

#[inline(never)]
pub fn apply<F: Fn(i32) -> i32>(f: F, x: i32) -> i32 {
    f(x)
}

#[inline(never)]
pub fn boxed_dyn(shapes: &[Box<dyn Shape>]) -> f64 {
    shapes.iter().map(|s| s.area()).sum()
}

#[inline(never)]
pub fn dyn_with_assoc(it: &mut dyn Iterator<Item = u8>) -> u32 {
    it.map(u32::from).sum()
}

#[inline(never)]
pub fn pointers(a: *const u8, b: *mut u16, c: &mut [u32], d: &(i8, i16, (u64,), ())) -> usize {
    a as usize + b as usize + c.len() + d.0 as usize
}

#[inline(never)]
pub fn arrays(a: [u8; 4], b: &[[f32; 2]; 3]) -> f32 {
    a[0] as f32 + b[1][1]
}

#[inline(never)]
pub fn fn_pointers(f: fn(i32) -> bool, g: unsafe extern "C" fn(*const i8), h: for<'a> fn(&'a str) -> &'a str) -> bool {
    let _ = (g, h);
    f(1)
}

#[inline(never)]
pub fn generic_debug<T: Debug>(t: T) -> String {
    format!("{:?}", t)
}

pub mod größe {
    #[inline(never)]
    pub fn grüße(n: u32) -> u32 {
        n + 1
    }

    pub struct Ünïcödé;

    impl Ünïcödé {
        #[inline(never)]
        pub fn 名前(&self) -> u32 {
            7
        }
    }
}

pub fn instantiate_everything() -> f64 {
    let sq = Square::new(3.0f32);
    let sq2 = Square::new(2u8);
    let m = Matrix::<2, 3> { cells: [[1, 2, 3], [4, 5, 6]] };
    let t = Tagged::<true, 'x', -42>;
    let t2 = Tagged::<false, '\n', 7>;
    let t3 = Tagged::<true, 'é', 0x7fff_ffff_ffff>;
    let k = 5;
    let add = move |x: i32| x + k;
    let mut map: HashMap<String, Vec<(u8, char)>> = HashMap::new();
    map.insert("a".to_string(), vec![(1, 'a')]);
    let shapes: Vec<Box<dyn Shape>> = vec![Box::new(Square::new(1.0f64)), Box::new(Square::new(4u16))];
    let mut bytes = vec![1u8, 2, 3].into_iter();
    let mut words = [1u32, 2];
    let tuple = (1i8, 2i16, (3u64,), ());
    let total = sq.area()
        + sq2.area()
        + m.trace() as f64
        + (t.value() + t2.value() + t3.value()) as f64
        + apply(add, 2) as f64
        + apply(|x| x * 2, 3) as f64
        + boxed_dyn(&shapes)
        + dyn_with_assoc(&mut bytes) as f64
        + pointers(std::ptr::null(), std::ptr::null_mut(), &mut words, &tuple) as f64
        + arrays([1, 2, 3, 4], &[[1.0, 2.0], [3.0, 4.0], [5.0, 6.0]]) as f64
        + fn_pointers(|x| x > 0, dummy, |s| s) as u8 as f64
        + generic_debug(map.len()).len() as f64
        + generic_debug((1u128, -2i128, "s")).len() as f64
        + größe::grüße(1) as f64
        + größe::Ünïcödé.名前() as f64
        + sq.describe().len() as f64;
    total
}

unsafe extern "C" fn dummy(_: *const i8) {}
