// LfrcComplexity: a score of how complex, textured and large a luma picture is, weighed by the intermediate
// failure check.
//
// The activity of a bounded number of 8 x 8 blocks (near 10,000 at most, whatever the picture size) is
// reduced to five features plus a constant input, and a fixed 6-6-6-6-6-6-1 network turns them into the
// score. Beside it stand six small numeric routines that the engine itself does not call.
#ifndef ORVANE_LFRC_BACKENDS_LFRC_COMPLEXITY_H
#define ORVANE_LFRC_BACKENDS_LFRC_COMPLEXITY_H

namespace orvanelib {

// The network's coefficients: layer l, input k, neuron j at 36 l + 6 k + j; bias of layer l, neuron j at
// 6 l + j; the output weights of the last hidden layer's neurons and the output bias.
extern const double ml_hidden_weights[180];
extern const double ml_hidden_biases[30];
extern const double ml_weights[6];
extern const double ml_bias;

// What the block measurement of a plane found, and the features made from it.
struct ComplexityFeatures {
  int rowStep = 1;       // block rows stepped over per measured row (ry)
  int columnStep = 1;    // block columns stepped over per measured block (cx)
  int blockRows = 0;     // rows of blocks measured
  int blockColumns = 0;  // blocks measured per row
  int blocks = 0;        // n
  int flat = 0;          // activity below 2
  int mid = 0;           // activity from 2 to below 768
  int high = 0;          // activity of 768 or more
  double activity = 0.0;  // S, the sum of all activities
  double x[6] = {};       // the network's inputs
};

class LfrcComplexity {
 public:
  // The score of an 8-bit plane with rows of `width` bytes (a single-precision value). A null plane or a
  // size without pixels is measured as a picture without blocks.
  static double GetComplexity(const unsigned char* plane, int width, int height);

  // The block measurement and features of GetComplexity.
  static ComplexityFeatures MeasureFeatures(const unsigned char* plane, int width, int height);
  // The network on the six inputs, before scaling to the score.
  static double RunNetwork(const double x[6]);
};

// |P(x, y) - P(x, y + 1)| when direction is 1, else |P(x, y) - P(x + 1, y)|, with P(x, y) the byte at
// y x width + x. The caller keeps both pixels inside the plane.
float get_dis_fast(const unsigned char* plane, int x, int y, int width, int unused, int direction);
// The mean absolute difference between P(x, y) and its neighbours: right, lower and lower-right at the
// top-left corner; two more on the top row (left, lower-left) or left column (upper, upper-right); all
// eight elsewhere, and the two at distance 2 vertically when 1 < y < height - 1 and horizontally when
// 1 < x < width - 1. Neighbours outside the plane are left out of the mean.
float get_dis(const unsigned char* plane, int x, int y, int width, int height, int unused);
// R[i m + j] += sum over k < n of A[i strideA + k] B[k m + j], for i below rowsA; R is not cleared.
void matmul(const double* a, int rowsA, int strideA, const double* b, int n, int m, double* r);
// R = A + B element by element.
void matadd(int rows, int columns, const double* a, const double* b, double* r);
double relu(double x);
// B = max(A, 0) element by element.
void matrelu(int rows, int columns, const double* a, double* b);

}  // namespace orvanelib

#endif
